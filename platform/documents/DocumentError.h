#pragma once
// The error that document operations hand back: a domain, a code and a
// readable description. A default-constructed error means "no error".
#include <QString>

namespace platform {

// The domains documents report in. "NSCocoaErrorDomain" 512 is the generic
// "file could not be written" error; "NSOSStatusErrorDomain" -4 is "cannot read
// these contents"; "NSPOSIXErrorDomain" carries errno values.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

inline constexpr int kFileWriteUnknownError = 512;    // Cocoa domain
inline constexpr int kFileReadUnknownError = 256;     // Cocoa domain
inline constexpr int kFileReadNoSuchFileError = 260;  // Cocoa domain
inline constexpr int kFileReadTooLargeError = 263;    // Cocoa domain
inline constexpr int kFileWriteFileExistsError = 516; // Cocoa domain
inline constexpr int kFileWriteOutOfSpaceError = 640; // Cocoa domain
inline constexpr int kUnreadableContentsStatus = -4;  // OSStatus domain

struct DocumentError {
    QString domain; // empty: no error
    int code = 0;
    QString description;

    bool isError() const { return !domain.isEmpty(); }
    explicit operator bool() const { return isError(); }

    static DocumentError cocoa(int code, const QString& description) {
        return {QString::fromLatin1(kCocoaErrorDomain), code, description};
    }
    static DocumentError osStatus(int code, const QString& description) {
        return {QString::fromLatin1(kOSStatusErrorDomain), code, description};
    }
    // An error from errno, with "what" naming the step and the path.
    static DocumentError posix(int err, const QString& what);
};

// Sets *out when out is not null.
inline void setError(DocumentError* out, const DocumentError& error) {
    if (out) *out = error;
}

} // namespace platform
