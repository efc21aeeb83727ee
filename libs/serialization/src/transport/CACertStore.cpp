#include "transport/CACertStore.h"

#include "FullLog.h"
#include "transport/CurlInterface.h"

#include <curl/curl.h>
#include <mutex>

namespace sl {

namespace {

std::mutex gOperatorLock;
std::string gOperatorCertificate;

} // namespace

// GlobalSign Root CA (GlobalSign nv-sa, valid until 2028-01-28).
char const* const CACertStore::cBuiltInCertificates
    = "-----BEGIN CERTIFICATE-----\n"
      "MIIDdTCCAl2gAwIBAgILBAAAAAABFUtaw5QwDQYJKoZIhvcNAQEFBQAwVzELMAkG\n"
      "A1UEBhMCQkUxGTAXBgNVBAoTEEdsb2JhbFNpZ24gbnYtc2ExEDAOBgNVBAsTB1Jv\n"
      "b3QgQ0ExGzAZBgNVBAMTEkdsb2JhbFNpZ24gUm9vdCBDQTAeFw05ODA5MDExMjAw\n"
      "MDBaFw0yODAxMjgxMjAwMDBaMFcxCzAJBgNVBAYTAkJFMRkwFwYDVQQKExBHbG9i\n"
      "YWxTaWduIG52LXNhMRAwDgYDVQQLEwdSb290IENBMRswGQYDVQQDExJHbG9iYWxT\n"
      "aWduIFJvb3QgQ0EwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAwggEKAoIBAQDaDuaZ\n"
      "jc6j40+Kfvvxi4Mla+pIH/EqsLmVEQS98GPR4mdmzxzdzxtIK+6NiY6arymAZavp\n"
      "xy0Sy6scTHAHoT0KMM0VjU/43dSMUBUc71DuxC73/OlS8pF94G3VNTCOXkNz8kHp\n"
      "1Wrjsok6Vjk4bwY8iGlbKk3Fp1S4bInMm/k8yuX9ifUSPJJ4ltbcdG6TRGHRjcdG\n"
      "snUOhugZitVtbNV4FpWi6cgKOOvyJBNPc1STE4U6G7weNLWLBYy5d4ux2x8gkasJ\n"
      "U26Qzns3dLlwR5EiUWMWea6xrkEmCMgZK9FGqkjWZCrXgzT/LCrBbBlDSgeF59N8\n"
      "9iFo7+ryUp9/k5DPAgMBAAGjQjBAMA4GA1UdDwEB/wQEAwIBBjAPBgNVHRMBAf8E\n"
      "BTADAQH/MB0GA1UdDgQWBBRge2YaRQ2XyolQL30EzTSo//z9SzANBgkqhkiG9w0B\n"
      "AQUFAAOCAQEA1nPnfE920I2/7LqivjTFKDK1fPxsnCwrvQmeU79rXqoRSLblCKOz\n"
      "yj1hTdNGCbM+w6DjY1Ub8rrvrTnhQ7k4o+YviiY776BQVvnGCv04zcQLcFGUl5gE\n"
      "38NflNUVyRRBnMRddWQVDf9VMOyGj/8N7yy5Y0b2qvzfvGn9LhJIZJrglfCm7ymP\n"
      "AbEVtQwdpf5pLGkkeB6zpxxxYu7KyJesF12KwvhHhm4qxFYxldBniYUr+WymXUad\n"
      "DKqC5JlR3XC321Y9YeRq4VzW9v493kHMB65jUr9TU/Qr6cf9tveCX4XSQRjbgbME\n"
      "HMUfpIBvFSDJ3gyICh3WZlXi/EjJKSZp4A==\n"
      "-----END CERTIFICATE-----\n";

bool CACertStore::getCABundle(std::string& pem)
{
    std::lock_guard<std::mutex> hold(gOperatorLock);
    pem = std::string(cBuiltInCertificates) + gOperatorCertificate;
    return !pem.empty();
}

void CACertStore::setOperatorCertificate(std::string const& pem)
{
    std::lock_guard<std::mutex> hold(gOperatorLock);
    gOperatorCertificate = pem;
    if (!gOperatorCertificate.empty() && gOperatorCertificate.back() != '\n')
        gOperatorCertificate += '\n';
}

void CACertStore::applyVerification(CurlInterface& curl, bool ignoreCertificate)
{
    if (ignoreCertificate) {
        HX_LOG(LogWarning) << "[DetectionLog] server certificate checks are switched off by the proxy settings"
                           << std::endl;
        curl.CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYHOST, 0L);
        curl.CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYPEER, 0L);
        return;
    }
    std::string pem;
    getCABundle(pem);
    HX_LOG(LogProfile) << "[DetectionLog] activate SSL_VERIFYPEER - CA bundle of " << pem.size() << " bytes"
                       << std::endl;
    // Only the bundle is trusted: libcurl's own default file and folder are cleared.
    curl.CURL_EASY_SETOPT(CURLOPT_CAINFO, static_cast<void const*>(nullptr));
    curl.CURL_EASY_SETOPT(CURLOPT_CAPATH, static_cast<void const*>(nullptr));
    curl_blob blob { pem.data(), pem.size(), CURL_BLOB_COPY };
    curl.CURL_EASY_SETOPT(CURLOPT_CAINFO_BLOB, static_cast<void const*>(&blob));
    curl.CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYPEER, 1L);
    curl.CURL_EASY_SETOPT(CURLOPT_SSL_VERIFYHOST, 2L);
}

} // namespace sl
