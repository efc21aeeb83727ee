/*
 * Gives error codes their names, translates operating system errors into such codes and decides
 * which error survives when several are reported. The name table is built before main; streaming
 * goes through writeEnum and readEnum on it. Translation runs from errno through a small table,
 * then a number range, to a general code. The merge overloads reduce many errors to one: a target
 * keeps its earliest error, a vector yields its last.
 */
#include "ErrorID.h"

#include <cerrno>
#include <istream>
#include <ostream>

namespace hx {

// Insertion order matters where a code appears twice: the first name stays.
EnumNameMap const ErrorID2String = [] {
    // These spellings are what the streams write and accept, so renaming one makes text written
    // earlier unreadable.
    static constexpr std::pair<int32_t, char const*> list[] = {
        { 0, "NoError" },
        { 0, "vorna_Success" },
        { 1, "vorna_InvalidHandle" },
        { 2, "vorna_NotImplemented" },
        { 3, "vorna_UnknownProperty" },
        { 60, "vorna_InvalidParameter" },
        { 63, "vorna_JavaWrapperError" },
        { 64, "vorna_DLLWrapperError" },
        { 65, "vorna_NETWrapperError" },
        { 66, "vorna_COMWrapperError" },
        { 100000, "sl_GeneralException" },
        { 100001, "sl_TimeOut" },
        { 100002, "sl_DataContentError" },
        { 100003, "sl_WrongState" },
        { 100004, "sl_InsufficientRessources" },
        { 100005, "sl_InsufficientRights" },
        { 100100, "sl_ProtocollVersionMismatch" },
        { 100102, "sl_ProtocollVersionToNew" },
        { 100103, "sl_ProtocollVersionToOld" },
        { 100104, "sl_ServerVersionMismatch" },
        { 100106, "sl_RemovedLastClient" },
        { 100107, "sl_DeleteObjectHome" },
        { 100108, "sl_ChannelResolveConflict" },
        { 100109, "sl_UnknownType" },
        { 100110, "sl_UnknownServerType" },
        { 100111, "sl_UnknownProxyType" },
        { 100120, "sl_UnknownObject" },
        { 100121, "sl_UnknownMethod" },
        { 100122, "sl_UnknownProperty" },
        { 100123, "sl_UnknownVersion" },
        { 100125, "sl_ObjectIsFinishing" },
        { 100130, "sl_ObjectExists" },
        { 100131, "sl_WrongType" },
        { 100132, "sl_WrongBehaviour" },
        { 100133, "sl_CannotResolveRoute" },
        { 100134, "sl_PureVirtualType" },
        { 100200, "sl_ConnectionClosed" },
        { 100201, "sl_ConnectionClosedByProxy" },
        { 100202, "sl_ConnectionRefused" },
        { 100203, "sl_DisconnectByUser" },
        { 100204, "sl_DisconnectByServer" },
        { 100206, "sl_DisconnectByGateway" },
        { 100207, "sl_DisconnectByOtherUsersRequest" },
        { 100208, "sl_EndOfStream" },
        { 100209, "sl_NotConnectedToServer" },
        { 100210, "sl_NotConnectedToInternet" },
        { 100211, "sl_UnknownNetworkProperties" },
        { 100212, "sl_ToManyConcurrentConnections" },
        { 100220, "sl_NotAllowedApplication" },
        { 100221, "sl_WrongID" },
        { 100222, "sl_UnknownProxyAuthType" },
        { 100223, "sl_UnsupportedProxyAuthType" },
        { 100224, "sl_NoDirectConnectionPossible" },
        { 100225, "sl_ClientWrongPassword" },
        { 100235, "sl_WrongCredentials" },
        { 100236, "sl_WrongProxyCredentials" },
        { 100237, "sl_AddrInUse" },
        { 100238, "sl_NoServerPubKey" },
        { 100239, "sl_ServerNotFound" },
        { 100240, "sl_HTTP_TunnelConnectError" },
        { 100241, "sl_ServerCertificateCorrupted" },
        { 100242, "sl_InvalidServerCertificate" },
        { 100243, "sl_RpcServerNameAlreadyInUse" },
        { 100244, "sl_UnsupportedProtocol" },
        { 100245, "sl_InvalidServerAddress" },
        { 100246, "sl_ServerOverload" },
        { 100250, "sl_ValueExists" },
        { 100251, "sl_ValueMissing" },
        { 100252, "sl_KeyExists" },
        { 100253, "sl_KeyMissing" },
        { 100254, "sl_NotFulfilledCondition" },
        { 100255, "sl_ObjectInUse" },
        { 100256, "sl_StopRecording" },
        { 100257, "sl_NoMoreSessionsSupported" },
        { 100258, "sl_SshNetworkNotRunning" },
        { 100259, "sl_CouldntConnectSshNetworkOrTargetUrl" },
        { 100260, "sl_CouldNotRetrieveSessionServerIP" },
        { 100261, "sl_WrongSSHTunnelCredentials" },
        { 100262, "sl_CouldNotFindSession" },
        { 100263, "sl_SessionNotAuthenticated" },
        { 100264, "sl_SessionAlreadyAuthenticated" },
        { 100265, "sl_SessionAlreadyBound" },
        { 100266, "sl_ObjectIsNotLocal" },
        { 100267, "sl_ObjectWasRemoved" },
        { 102000, "sl_ApplicationCancelsPackage" },
        { 100408, "dl_CompressionError" },
        { 100409, "dl_ContentMismatch" },
        { 100411, "dl_JPEG_Error" },
        { 100413, "dl_ServiceNotSupported" },
        { 100413, "dl_MAPI_Error" },
        { 100414, "dl_DXGI_AccessLost" },
        { 100415, "dl_DXGI_NoDisplayFound" },
        { 100416, "dl_DXGI_ToManyUsers" },
        { 100417, "dl_KeyRemoved" },
        { 100418, "dl_WrongLockCode" },
        { 100499, "hx_NotInitialized" },
        { 100500, "hx_CouldNotCreateFile" },
        { 100501, "hx_CouldNotOpenFile" },
        { 100502, "hx_CouldNotReadFile" },
        { 100503, "hx_CouldNotWriteFile" },
        { 100504, "hx_CouldNotInitializeLib" },
        { 100505, "hx_CouldNotStartService" },
        { 100506, "hx_CouldNotStartInSession" },
        { 100515, "hx_LibIsNotInitialized" },
        { 100516, "hx_NotSupportedFeature" },
        { 100517, "hx_InvalidOffset" },
        { 100518, "hx_WrongParameter" },
        { 100519, "hx_CouldNotOpenDirectory" },
        { 100520, "hx_IsNoFile" },
        { 100521, "hx_IsNoDirectory" },
        { 100522, "hx_DoesNotExists" },
        { 100523, "hx_FileDoesNotExists" },
        { 100524, "hx_PathDoesNotExists" },
        { 100525, "hx_ProcessDoesNotExists" },
        { 100526, "hx_WrongName" },
        { 100527, "hx_DirNotEmpty" },
        { 100530, "hx_UpdateInfoNotFound" },
        { 100540, "hx_UserCanceldAction" },
        { 100541, "hx_FileNotOpen" },
        { 100542, "hx_Quit" },
        { 100543, "hx_Quit_w_Restart" },
        { 100544, "hx_NullPointer" },
        { 100545, "hx_AsyncExec" },
        { 100546, "hx_DoesNotMatch" },
        { 100560, "hx_AccessDenied" },
        { 100561, "hx_SharingViolation" },
        { 100562, "hx_UnknownOsError" },
        { 100563, "hx_UnknownOsNetworkError" },
        { 100564, "hx_UnknownLibError" },
        { 100565, "hx_ServiceAlreadyRunning" },
        { 100566, "hx_ServiceAlreadyInstalled" },
        { 100567, "hx_ServiceNotRunning" },
        { 100568, "hx_WrongFormat" },
        { 100569, "hx_WinSessionNotReady" },
        { 100580, "hx_NotSupportedFormat" },
        { 100581, "hx_PathNameToLong" },
        { 100582, "hx_VornaCoreNotFound" },
        { 100583, "hx_OutOfRessource" },
        { 100584, "hx_InsufficientToken" },
        { 100585, "hx_AccountRestriction" },
        { 100586, "hx_CanceldSubscription" },
        { 100587, "hx_ApplicationAlreadyRunning" },
        { 100600, "Win_COM_Error" },
        { 100601, "Win_Sys_Error" },
        { 100602, "Win_MM_Error" },
        { 100603, "OpenAL_Error" },
        { 100700, "app_AppServerLoginFailed" },
        { 100800, "faces_FlashNotFound" },
        { 100801, "faces_SwfNotFound" },
        { 100802, "faces_HtmlNotFound" },
        { 100803, "faces_PreloadNotFound" },
        { 100804, "faces_CouldNotGenerateTempFile" },
        { 100805, "faces_FlashIsNoPluginDll" },
        { 100806, "faces_FlashInitError" },
        { 100807, "faces_NoFlashUrpConnection" },
        { 100808, "faces_SwfStartTimeout" },
        { 100809, "faces_OperatingSystemTooOld" },
        { 100810, "faces_ColorDepthTooLow" },
        { 100811, "faces_ERROR_INSTALLED_READER_NOT_FOUND" },
        { 100812, "faces_ERROR_INSTALLED_READER_TOO_OLD" },
        { 100813, "faces_ERROR_PREFERED_READER_TOO_OLD" },
        { 100814, "faces_ERROR_INSTALLED_PLAYER_NOT_FOUND" },
        { 100815, "faces_ERROR_INSTALLED_PLAYER_TOO_OLD" },
        { 100816, "faces_ApplicationStartTimeout" },
        { 101000, "dm_UserResponseTimeOut" },
        { 101001, "dm_ReconnectFailed" },
        { 101002, "dm_SFTP_ClientApplicationNotFound" },
        { 101003, "dm_RKF_CouldNotStart" },
        { 101004, "dm_CaseDiaryNotFound" },
        { 101005, "dm_ReportCouldNotBeGenerated" },
        { 101009, "dm_InvalidLogin" },
    };
    EnumNameMap names;
    // emplace leaves an existing entry alone, so 0 is written as NoError and 100413 as
    // dl_ServiceNotSupported. The second names, vorna_Success and dl_MAPI_Error, do not reach the
    // map, nor the reverse map built from it, so reading them sets the fail flag.
    for (auto const& [code, name] : list)
        names.emplace(code, name);
    return names;
}();

// Filled by the first read of an ErrorID and then kept, so later reads skip the building.
ReverseEnumMap _reverseErrorID17 { nullptr };

// Keyed by errno value. Three causes share sl_ConnectionRefused, so the errno cannot be recovered
// from the result. The entry for 0 matters: without it a clear errno would become
// hx_UnknownOsError and getLastError would never use its fallback.
std::map<uint32_t, ErrorID> const gOS2ErrorIdMap = {
    { 0, NoError },
    { EACCES, hx_AccessDenied },
    { ECONNREFUSED, sl_ConnectionRefused },
    { EHOSTUNREACH, sl_ConnectionRefused },
    { EHOSTDOWN, sl_ConnectionRefused },
};

// A code outside the table still gives text: 5 is written as "unknown ErrorID id (5)". Such text
// cannot be read back, since no name matches its first word.
std::ostream& operator<<(std::ostream& out, ErrorID error)
{
    return writeEnum(out, ErrorID2String, "ErrorID", error);
}

// Accepts names only, not numbers: sl_TimeOut gives 100001, but the word 100001 sets the fail
// flag. A failed read leaves error as it was.
std::istream& operator>>(std::istream& in, ErrorID& error)
{
    return readEnum(in, ErrorID2String, _reverseErrorID17, error);
}

// The exact entry is tried before the range, so an entry added within the range would win. 9000
// and 11100 still give hx_UnknownOsNetworkError; 8999 and 11101 give hx_UnknownOsError, so an
// unlisted failure is never taken for NoError.
ErrorID getVornaErrorId(uint32_t osError)
{
    auto it = gOS2ErrorIdMap.find(osError);
    if (it != gOS2ErrorIdMap.end())
        return it->second;
    if (osError >= 9000 && osError <= 11100)
        return hx_UnknownOsNetworkError;
    return hx_UnknownOsError;
}

// Call it directly after the call that failed: errno is per thread, successful library calls do
// not reset it to 0, and calls in between may overwrite it.
ErrorID getLastError()
{
    return getVornaErrorId(static_cast<uint32_t>(errno));
}

// The fallback counts only when errno is 0. An errno missing from the table gives
// hx_UnknownOsError, which differs from NoError and so wins over the fallback.
ErrorID getLastError(ErrorID fallback)
{
    ErrorID error = getLastError();
    return error != NoError ? error : fallback;
}

// Keeps the first error: with *target at sl_TimeOut, merging hx_Quit changes nothing and returns
// sl_TimeOut; with *target at NoError, hx_Quit is stored and returned. Without a target the error
// passes straight through.
ErrorID merge(ErrorID* target, ErrorID error)
{
    if (!target)
        return error;
    if (*target != NoError)
        return *target;
    *target = error;
    return error;
}

// Searches from the back, so the last error wins: { sl_TimeOut, NoError, hx_Quit } gives hx_Quit.
// An empty vector gives NoError.
ErrorID merge(std::vector<ErrorID> const& errors)
{
    for (auto it = errors.rbegin(); it != errors.rend(); ++it)
        if (*it != NoError)
            return *it;
    return NoError;
}

// The vector is reduced to its last error first, which then meets the first-error rule of the
// target: an error already in *target hides the whole vector.
ErrorID merge(ErrorID* target, std::vector<ErrorID> const& errors)
{
    return merge(target, merge(errors));
}

} // namespace hx
