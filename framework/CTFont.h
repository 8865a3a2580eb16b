#pragma once
// The text kit's fonts: a Core Text style font (CTFont) named by its
// PostScript name at a size in points, and the platform font (NSFont) in the
// same terms. Font descriptors and fonts loaded from files through a cache
// are KXCTFontUtils' (framework/KXCTFontUtils.h).
//
// Fonts are resolved through fontconfig: a PostScript name is looked up as
// FC_POSTSCRIPT_NAME; a name that no installed font carries falls back to
// fontconfig's best match for that name as a family (so the font answers the
// PostScript name of the face that is really used). Text is measured at 72
// dots per inch, so a font of n points is n units of user space.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QTextCharFormat>
#include <memory>

class VESK_EXPORT CTFont {
public:
    CTFont() = default; // no font (null)
    bool isNull() const { return !d_; }
    explicit operator bool() const { return d_ != nullptr; }

    QString postScriptName() const;
    QString familyName() const;
    CGFloat size() const;
    // The font file the font was loaded from (empty for installed fonts
    // looked up by name).
    QString filePath() const;
    // The platform font for layout and drawing, at `size` points for a
    // 72-dpi paint device (see textDevice()).
    QFont qfont() const;
    // A text format carrying every property of qfont() (made once per font).
    QTextCharFormat textFormat() const;
    // Typographic metrics in points.
    CGFloat ascent() const;
    CGFloat descent() const;
    CGFloat leading() const;

    // Same face and size.
    bool operator==(const CTFont& o) const;
    bool operator!=(const CTFont& o) const { return !(*this == o); }

    // A 72-dpi paint device for measuring and laying out text.
    static class QPaintDevice* textDevice();

    struct Data;

private:
    std::shared_ptr<const Data> d_;
    friend VESK_EXPORT CTFont CTFontCreateWithName(const QString&, CGFloat);
    friend VESK_EXPORT CTFont CTFontCreateCopyWithAttributes(const CTFont&, CGFloat);
    friend CTFont CTFontCreateWithFontFile(const QString&, CGFloat);
};

// The font of that PostScript name (or fontconfig's best match for it) at the size.
VESK_EXPORT CTFont CTFontCreateWithName(const QString& name, CGFloat size);
// The same face at another size.
VESK_EXPORT CTFont CTFontCreateCopyWithAttributes(const CTFont& font, CGFloat size);
// The system font (bold or not) at the size.
VESK_EXPORT CTFont CTFontCreateSystemFont(CGFloat size, bool bold = false);
// Inside the kit: the first face of a font file at the size, the file added to
// the application's fonts; null when the file holds no usable font. Reads the
// file every time (KXCTFontUtils keeps the cache).
CTFont CTFontCreateWithFontFile(const QString& path, CGFloat size);

// The platform's font, named by PostScript name.
struct VESK_EXPORT NSFont {
    QString fontName;
    CGFloat pointSize = 0;
    bool operator==(const NSFont&) const = default;

    static NSFont systemFontOfSize(CGFloat size);
    static NSFont boldSystemFontOfSize(CGFloat size);
    static NSFont fontWithNameSize(const QString& name, CGFloat size);

    // CoreTextExtension: the Core Text font of the same name and size, and back.
    CTFont createCTFont() const;
    static NSFont fontWithCTFont(const CTFont& font);
};
