#pragma once

// Texts of the socket connection layer and the FTP client. They are shown
// to the player as they are, so they stay byte for byte.

inline constexpr char sUnknownErrorNo[] = "Unknown Error No. ";
inline constexpr char sInitFailed[] = "Initializaton of windows sockets failed";
inline constexpr char sAlreadyConnected[] = "Already connected";
inline constexpr char sNotConnected[] = "Not Connected";
inline constexpr char sNullRemoteAddress[] = "Null Remote Address";
inline constexpr char sLookupTimedOut[] = "Host Lookup Timed Out";
inline constexpr char sLookupCanceled[] = "Host Lookup Canceled";
inline constexpr char sLookupFailed[] = "Host Lookup Failed";
inline constexpr char sConnectTimedOut[] = "Connection Timed out";
inline constexpr char sConnectCanceled[] = "Connection Canceled";
inline constexpr char sSendAborted[] = "Socket send aborted";
inline constexpr char sReadLnAborted[] = "Socket readln aborted";
inline constexpr char sAcceptTimedOut[] = "Accept Timed Out";
inline constexpr char sAcceptCanceled[] = "Accepting Canceled";
inline constexpr char sAcceptFailed[] = "Error creating Data Connection";
inline constexpr char sNoTimer[] = "No Timer";
inline constexpr char sRangeCheck[] = "Range check error";
inline constexpr char sLineTooLong[] = "Range check error: line longer than 65536 bytes";
inline constexpr char sNoReply[] = "Connection closed without a reply";
