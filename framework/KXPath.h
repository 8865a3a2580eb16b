#pragma once
// File names and string utilities on paths and names (UTF-16 strings).
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QString>

class VESK_EXPORT KXPath {
public:
    // The path itself when nothing exists there, else the first free one of
    // "<path without extension>-N.<extension>" ("<path>-N" without one), N from 2.
    // A dangling symbolic link counts as taken.
    static QString uniquePathForFolder(const QString& path);
    // The free name for `name` inside `folder` (last component of the free path).
    static QString uniqueFilenameForFolder(const QString& name, const QString& folder);
    // ":", "/" and "\" become spaces, a leading "." gets a space in front,
    // line feeds are removed (in that order).
    static QString safeFilename(const QString& name);
    // The path cut before its last path component (keeps the separator).
    static QString folderPath(const QString& path);
    // Natural order: runs of ASCII digits compare by value (leading zeros do
    // not count), everything else by UTF-16 unit. Answers -1, 0 or 1.
    static int compareNumerically(const QString& a, const QString& b);
    // Font family names; names beginning with "." after all others.
    static int comparForFontFamilyName(const QString& a, const QString& b);
    static NSRange fullRange(const QString& s);
    // length - 1 - index in unsigned 32-bit arithmetic (wraps past the end).
    static quint32 reverseLocation(const QString& s, quint32 index);
    // Trims spaces, commas and line feeds at both ends.
    static QString omitSpacesReturnsAndCommaAtBothEnds(const QString& s);
    // Trims spaces and attachment characters (U+FFFC) at the start, spaces at the end.
    static QString omitSpacesAtBothEnds(const QString& s);

    // Path helpers in the platform's sense: the last component ignores
    // trailing separators; the extension is what follows the last "." of the
    // last component when that dot is neither its first nor its last character.
    static QString lastPathComponent(const QString& path);
    static QString pathExtension(const QString& path);
    static QString deletingPathExtension(const QString& path);
};
