// Pictures the reader cannot draw (Windows and OS/2 metafiles, QuickDraw
// pictures, device-independent bitmaps): what kind they are, the name their
// file takes in a package, and the bytes an RTF \pict group holds for them.
#include "platform/rtf/RtfInternal.h"

#include <QtEndian>

#include <utility>

namespace platform::rtf {

namespace {

quint32 littleEndian32(const QByteArray& bytes, qsizetype at)
{
    return bytes.size() >= at + 4 ? qFromLittleEndian<quint32>(bytes.constData() + at) : 0;
}

quint16 littleEndian16(const QByteArray& bytes, qsizetype at)
{
    return bytes.size() >= at + 2 ? qFromLittleEndian<quint16>(bytes.constData() + at) : 0;
}

// The key a placeable Windows metafile starts with.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr qsizetype kPlaceableHeader = 22;

bool isStandardMetafileHeader(const QByteArray& bytes, qsizetype at)
{
    const quint16 type = littleEndian16(bytes, at);
    const quint16 words = littleEndian16(bytes, at + 2);
    const quint16 version = littleEndian16(bytes, at + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0300 || version == 0x0100);
}

}  // namespace

QByteArray metafileKindOf(const QByteArray& bytes)
{
    // An enhanced metafile: a header record (type 1) with " EMF" at 40.
    if (littleEndian32(bytes, 0) == 1 && bytes.size() >= 44 && bytes.mid(40, 4) == " EMF")
        return QByteArrayLiteral("emfblip");
    if (littleEndian32(bytes, 0) == kPlaceableKey || isStandardMetafileHeader(bytes, 0))
        return QByteArrayLiteral("wmetafile8");
    return {};
}

QString pictureFileName(const QByteArray& kindWord)
{
    // Kept by hand: one kind and its name to a line.
    // clang-format off
    static const std::pair<const char*, const char*> names[] = {
        {"pngblip", "image.png"}, {"jpegblip", "image.jpg"}, {"emfblip", "image.emf"},
        {"wmetafile", "image.wmf"}, {"pmmetafile", "image.met"}, {"macpict", "image.pict"},
        {"dibitmap", "image.dib"}, {"wbitmap", "image.dib"},
    };
    // clang-format on
    for (const auto& [kind, name] : names)
        if (kindWord.startsWith(kind))
            return QString::fromLatin1(name);
    return QStringLiteral("image.dat");
}

bool isMetafileKind(const QByteArray& kindWord)
{
    return kindWord.startsWith("emfblip") || kindWord.startsWith("wmetafile") || kindWord.startsWith("pmmetafile");
}

QByteArray pictGroupData(const QByteArray& kindWord, const QByteArray& bytes)
{
    // A .wmf file may start with the placeable header, which \wmetafile data
    // goes without.
    if (kindWord.startsWith("wmetafile") && littleEndian32(bytes, 0) == kPlaceableKey &&
        isStandardMetafileHeader(bytes, kPlaceableHeader))
        return bytes.mid(kPlaceableHeader);
    return bytes;
}

}  // namespace platform::rtf
