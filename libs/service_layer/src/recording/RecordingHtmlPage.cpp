#include "recording/RecordingHtmlPage.h"

#include "FullLog.h"
#include "io/Path.h"
#include "transport/Url.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace service::recording {

namespace {

char const cPlayerDownloadPage[] = "https://www.macromedia.com/go/getflashplayer";
char const cActiveXDownload[] = "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=10,0,0,0";
char const cFaqPage[] = "https://www.tavolux.example/faq/";

char const cHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char c)
{
    out += cHexDigits[c >> 4];
    out += cHexDigits[c & 15];
}

// Printable ASCII that means nothing inside a quoted string literal nor to the HTML tokenizer
// looking for the end of the script element.
bool isPlainInScript(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '\'' && c != '"' && c != '\\' && c != '<' && c != '>' && c != '`';
}

char const cHead[] = R"(<html lang="en">
<head>
<!-- written by the session recorder: plays the recording beside this page -->
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>)";

char const cVersionScripts[] = R"(</title>
<script language="JavaScript" type="text/javascript">
<!--
// The lowest player version that plays the recording.
var requiredMajorVersion = 10;
var requiredMinorVersion = 0;
var requiredRevision = 0;
var jsVersion = 1.0;
// -->
</script>
<script language="VBScript" type="text/vbscript">
<!-- // The ActiveX control's version, where the browser can create it
Function VBGetSwfVer(i)
  on error resume next
  Dim swControl, swVersion
  swVersion = 0
  set swControl = CreateObject("ShockwaveFlash.ShockwaveFlash." + CStr(i))
  if (IsObject(swControl)) then
    swVersion = swControl.GetVariable("$version")
  end if
  VBGetSwfVer = swVersion
End Function
// -->
</script>
<script language="JavaScript1.1" type="text/javascript">
<!--
var isIE = (navigator.appVersion.indexOf("MSIE") != -1) ? true : false;
var isWin = (navigator.appVersion.toLowerCase().indexOf("win") != -1) ? true : false;
var isOpera = (navigator.userAgent.indexOf("Opera") != -1) ? true : false;
jsVersion = 1.1;

// The plug-in's version as "major.minor.revision", -1 when there is none.
function JSGetSwfVer(i) {
  var flashVer = -1;
  if (navigator.plugins != null && navigator.plugins.length > 0) {
    if (navigator.plugins["Shockwave Flash 2.0"] || navigator.plugins["Shockwave Flash"]) {
      var swVer2 = navigator.plugins["Shockwave Flash 2.0"] ? " 2.0" : "";
      var flashDescription = navigator.plugins["Shockwave Flash" + swVer2].description;
      var descArray = flashDescription.split(" ");
      var tempArrayMajor = String(descArray[2]).split(".");
      var versionMajor = tempArrayMajor[0];
      var versionMinor = tempArrayMajor[1];
      var revisionWord = (descArray[3] != "") ? descArray[3] : descArray[4];
      var tempArrayMinor = String(revisionWord).split("r");
      var versionRevision = (tempArrayMinor[1] > 0) ? tempArrayMinor[1] : 0;
      flashVer = versionMajor + "." + versionMinor + "." + versionRevision;
    }
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.6") != -1) {
    flashVer = 4;
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.5") != -1) {
    flashVer = 3;
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv") != -1) {
    flashVer = 2;
  }
  return flashVer;
}

// Whether the installed player has at least the required version; 7.0 revision 24 counts as 7.24.
function DetectFlashVer(reqMajorVer, reqMinorVer, reqRevision) {
  var reqVer = parseFloat(reqMajorVer + "." + reqRevision);
  for (var i = 25; i > 0; i--) {
    var versionStr = (isIE && isWin && !isOpera) ? VBGetSwfVer(i) : JSGetSwfVer(i);
    if (versionStr == -1) {
      return false;
    } else if (versionStr != 0) {
      var versionArray;
      if (isIE && isWin && !isOpera) {
        versionArray = String(String(versionStr).split(" ")[1]).split(",");
      } else {
        versionArray = String(versionStr).split(".");
      }
      var versionMajor = versionArray[0];
      var versionMinor = versionArray[1];
      var versionRevision = versionArray[2];
      var versionNum = parseFloat(versionMajor + "." + versionRevision);
      if (versionMajor > reqMajorVer && versionNum >= reqVer) {
        return true;
      }
      return (versionNum >= reqVer && versionMinor >= reqMinorVer) ? true : false;
    }
  }
  return reqVer ? false : 0.0;
}
// -->
</script>
</head>
<body bgcolor="#ffffff">
<!--Im Film verwendete URLs-->
<!--Im Film verwendeter Text-->
<script language="JavaScript" type="text/javascript">
<!--
var hasRightVersion = DetectFlashVer(requiredMajorVersion, requiredMinorVersion, requiredRevision);
if (hasRightVersion) {
  var oeTags = '<body bgcolor="#ffffff" MARGINWIDTH="0" MARGINHEIGHT="0" LEFTMARGIN="0" RIGHTMARGIN="0" TOPMARGIN="0" BOTTOMMARGIN="0">'
)";

} // namespace

std::string asSwfPath(std::string const& moviePath)
{
    return moviePath + ".swf";
}

std::string asHtmlWrapperPath(std::string const& moviePath)
{
    return moviePath + ".html";
}

std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeScriptString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        auto const c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            // U+2028 and U+2029 end a line inside a string literal for older script engines.
            if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80
                && (static_cast<unsigned char>(text[at + 2]) == 0xA8
                    || static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[at + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                at += 2;
            } else {
                out += char(c);
            }
        } else if (isPlainInScript(c)) {
            out += char(c);
        } else {
            out += "\\x";
            appendHexByte(out, c);
        }
    }
    return out;
}

std::string htmlWrapperPage(std::string const& title, std::string const& movieFile)
{
    std::string const movieInScript = escapeScriptString(escapeHtml(sl::escapeString(movieFile)));
    std::string const nameInScript = escapeScriptString(escapeHtml(title));
    std::string const download = cPlayerDownloadPage;

    std::string page = cHead;
    page += escapeHtml(title);
    page += cVersionScripts;
    page += "    + '<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"100%\" height=\"100%\" "
            "allowScriptAccess=\"always\" codebase=\"";
    page += cActiveXDownload;
    page += "\">'\n";
    page += "    + '<param name=\"movie\" value=\"" + movieInScript + "\" />'\n";
    page += "    + '<param name=\"src\" value=\"" + movieInScript + "\" />'\n";
    page += "    + '<param name=\"quality\" value=\"high\" />'\n"
            "    + '<param name=\"allowFullScreen\" value=\"true\" />'\n"
            "    + '<param name=\"scale\" value=\"exactfit\" />'\n"
            "    + '<param name=\"bgcolor\" value=\"#ffffff\" />'\n";
    page += "    + '<embed src=\"" + movieInScript
        + "\" quality=\"high\" bgcolor=\"#ffffff\" width=\"100%\" height=\"100%\" name=\"" + nameInScript + "\"'\n";
    page += "    + ' SCALE=\"showall\" play=\"true\" loop=\"false\" quality=\"high\" allowFullScreen=\"true\" "
            "allowScriptAccess=\"always\"'\n";
    page += "    + ' type=\"application/x-shockwave-flash\" pluginspage=\"" + download + "\">'\n";
    page += "    + '<\\/embed>'\n"
            "    + '<\\/object>';\n"
            "  document.write(oeTags);\n"
            "} else {\n";
    page += "  var alternateContent = 'Für diese Seite ist Flash ab Version 10 erforderlich. Für diesen Inhalt ist der "
            "Macromedia Flash Player erforderlich. '\n";
    page += "    + '<a href=\"" + download + "\">Flash installieren<\\/a><br />'\n";
    page
        += "    + 'Version 10 or higher of Flash is required for this page. The Macromedia Flash Player is required to "
           "play this content. '\n";
    page += "    + '<a href=\"" + download + "\">install Flash<\\/a>';\n";
    page += "  document.write(alternateContent);\n"
            "}\n"
            "// -->\n"
            "</script>\n"
            "<noscript>\n"
            "Zur Wiedergabe der Sessionaufzeichnung muss Scripting aktiviert sein. Weitere Informationen hierzu finden "
            "Sie in unserem <a href=\"";
    page += cFaqPage;
    page += "\">Tavolux FaQ</a>. <br />\n"
            "Für diesen Inhalt ist der Macromedia Flash Player erforderlich.\n"
            "<a href=\"";
    page += download;
    page += "\">Flash installieren</a>.\n"
            "</noscript>\n"
            "</body>\n"
            "</html>\n"
            "\n";
    return page;
}

hx::ErrorID createHtmlWrapper(std::string const& moviePath)
{
    std::string const title = hx::io::Path(moviePath, true).GetFile();
    std::string const pagePath = hx::io::Path(asHtmlWrapperPath(moviePath), true).GetCanonicalPath();
    std::string const page = htmlWrapperPage(title, asSwfPath(title));

    // The page is for browsers of any user, as the movie is; a link in its place (a shared folder)
    // must not redirect the write.
    int const fd = ::open(pagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        HX_LOG(LogError) << "Kann " << pagePath << " nicht öffnen!" << std::endl;
        return hx::hx_CouldNotOpenFile;
    }
    size_t written = 0;
    while (written < page.size()) {
        ssize_t const n = ::write(fd, page.data() + written, page.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    bool const closed = ::close(fd) == 0;
    if (written < page.size() || !closed) {
        HX_LOG(LogError) << "Kann " << pagePath << " nicht schreiben: " << hx::lastError << std::endl;
        return hx::hx_CouldNotWriteFile;
    }
    return hx::NoError;
}

} // namespace service::recording
