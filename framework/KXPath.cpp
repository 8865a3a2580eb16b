/*
 * Splits paths into components, finds free file names, cleans names and compares or trims strings.
 * The path helpers build on each other: trailing slashes are stripped first, the last component is
 * taken from the result, and the extension from that component. The search for a free name uses
 * these pieces and asks the file system about each candidate; the other functions work on their
 * strings alone.
 */
#include "framework/KXPath.h"

#include <QFileInfo>

namespace {

bool taken(const QString& path) {
    const QFileInfo fi(path);
    // exists() follows links and answers false for a link without a target, so the link itself is
    // tested too.
    return fi.exists() || fi.isSymLink();
}

QString stripTrailingSlashes(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString KXPath::lastPathComponent(const QString& path) {
    const QString p = stripTrailingSlashes(path);
    // A path of slashes alone is stripped to one "/", which is its own last component.
    if (p == QLatin1String("/")) return p;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString KXPath::pathExtension(const QString& path) {
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // ".profile" and "name." have no extension, and a missing dot (-1) is caught by the same test;
    // "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == last.size() - 1) return QString();
    return last.mid(dot + 1);
}

QString KXPath::deletingPathExtension(const QString& path) {
    const QString p = stripTrailingSlashes(path);
    const QString ext = pathExtension(p);
    // The extra 1 is the dot: "a/b.txt/" is stripped to "a/b.txt" and becomes "a/b".
    return ext.isEmpty() ? p : p.left(p.size() - ext.size() - 1);
}

QString KXPath::uniquePathForFolder(const QString& path) {
    if (!taken(path)) return path;
    const QString ext = pathExtension(path);
    const QString stem = ext.isEmpty() ? path : deletingPathExtension(path);
    // With "/tmp/a.txt" taken, this tries "/tmp/a-2.txt", then "/tmp/a-3.txt". Nothing is created
    // here; the caller has to claim the name.
    for (quint64 n = 2;; ++n) {
        // Plain concatenation: a name may itself hold "%1".
        QString candidate = stem + QLatin1Char('-') + QString::number(n);
        if (!ext.isEmpty()) candidate += QLatin1Char('.') + ext;
        if (!taken(candidate)) return candidate;
    }
}

QString KXPath::uniqueFilenameForFolder(const QString& name, const QString& folder) {
    QString joined = folder;
    if (!joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
    return lastPathComponent(uniquePathForFolder(joined + name));
}

QString KXPath::safeFilename(const QString& name) {
    QString s = name;
    s.replace(QLatin1Char(':'), QLatin1Char(' '));
    s.replace(QLatin1Char('/'), QLatin1Char(' '));
    s.replace(QLatin1Char('\\'), QLatin1Char(' '));
    if (s.startsWith(QLatin1Char('.'))) s.prepend(QLatin1Char(' '));
    s.remove(QLatin1Char('\n'));
    return s;
}

// "/a/b.txt" gives "/a/", and a bare name gives an empty string.
QString KXPath::folderPath(const QString& path) { return path.left(path.size() - lastPathComponent(path).size()); }

int KXPath::compareNumerically(const QString& a, const QString& b) {
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
    const qsizetype na = a.size(), nb = b.size();
    qsizetype ia = 0, ib = 0;
    for (;;) {
        const qsizetype ra = na - ia, rb = nb - ib, m = std::min(ra, rb);
        // Equal digits stop the skipping, so that runs are compared whole. Skipping the shared 1
        // of "file12" and "file102" would leave 2 against 02, which have the same value.
        qsizetype i = 0;
        while (i < m && pa[ia + i] == pb[ib + i] && !isDigit(pa[ia + i])) ++i;
        // One remainder is a prefix of the other, and the shorter sorts first.
        if (i == m) return ra == rb ? 0 : ra < rb ? -1 : 1;
        const char16_t ca = pa[ia + i], cb = pb[ib + i];
        // The units differ here, because equal ones that are not digits were skipped.
        if (!isDigit(ca) || !isDigit(cb)) return ca < cb ? -1 : 1;
        // Two digit runs: compare by value without converting them, so runs
        // of any length compare correctly.
        qsizetype sa = ia + i, sb = ib + i;
        qsizetype ea = sa, eb = sb;
        while (ea < na && isDigit(pa[ea])) ++ea;
        while (eb < nb && isDigit(pb[eb])) ++eb;
        qsizetype za = sa, zb = sb;
        while (za < ea && pa[za] == u'0') ++za;
        while (zb < eb && pb[zb] == u'0') ++zb;
        // Without leading zeros the longer run is the larger number: 007 against 12 is length 1
        // against 2. A run of zeros has length 0, so "a0" and "a00" compare as 0 although the
        // strings differ.
        const qsizetype la = ea - za, lb = eb - zb;
        if (la != lb) return la < lb ? -1 : 1;
        for (qsizetype k = 0; k < la; ++k)
            if (pa[za + k] != pb[zb + k]) return pa[za + k] < pb[zb + k] ? -1 : 1;
        // Each side moves past its own run, as leading zeros can make equal values differ in
        // length.
        ia = ea;
        ib = eb;
    }
}

int KXPath::comparForFontFamilyName(const QString& a, const QString& b) {
    const bool da = a.startsWith(QLatin1Char('.')), db = b.startsWith(QLatin1Char('.'));
    if (da && !db) return 1;
    if (db && !da) return -1;
    // QString::compare promises just the sign, so the result is brought to -1, 0 or 1.
    return sign(a.compare(b, Qt::CaseSensitive));
}

NSRange KXPath::fullRange(const QString& s) { return {0, quint64(s.size())}; }

// For a length of 5, index 0 gives 4 and index 5 wraps to 4294967295.
quint32 KXPath::reverseLocation(const QString& s, quint32 index) { return quint32(s.size()) - 1u - index; }

QString KXPath::omitSpacesReturnsAndCommaAtBothEnds(const QString& s) {
    auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\n'); };
    // The second loop stops at begin, so a string of trimmed characters alone gives an empty
    // result. Inner ones stay: ", a, b" becomes "a, b".
    qsizetype begin = 0, end = s.size();
    while (begin < end && trimmed(s.at(begin))) ++begin;
    while (end > begin && trimmed(s.at(end - 1))) --end;
    return s.mid(begin, end - begin);
}

QString KXPath::omitSpacesAtBothEnds(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s.at(begin) == QLatin1Char(' ') || s.at(begin).unicode() == 0xFFFC)) ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' ')) --end;
    // An attachment character at the end is kept, and so are the spaces before it.
    return s.mid(begin, end - begin);
}
