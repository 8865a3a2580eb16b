#pragma once
// The text kit's rich text: an attributed string of UTF-16 text whose
// attributes are kept as runs, a run being a stretch of equal attributes
// (neighbouring stretches with equal attributes are always merged, so every
// run is a longest effective range).
//
// Attributes are named values. The Core Text vocabulary (CTFont, CGColor,
// CTParagraphStyle) is what the layout engine reads; the platform vocabulary
// (NSFont, QColor, NSParagraphStyle) is what a platform text view holds. Some
// names are shared by both vocabularies, as on the original system ("NSFont"
// holds a CTFont in Core Text text and an NSFont in platform text).
#include "framework/CGColor.h"
#include "framework/CTFont.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class KXAttachmentCell;
class NSUndoManager;

// Attribute names.
namespace attr {
inline const QString kCTFont = QStringLiteral("NSFont");
inline const QString kCTForegroundColor = QStringLiteral("CTForegroundColor");
inline const QString kCTForegroundColorFromContext = QStringLiteral("CTForegroundColorFromContext");
inline const QString kCTParagraphStyle = QStringLiteral("NSParagraphStyle");
inline const QString kCTKern = QStringLiteral("NSKern");
inline const QString kCTCharacterShape = QStringLiteral("NSCharacterShape");
inline const QString kCTLigature = QStringLiteral("NSLigature");
inline const QString kCTStrokeWidth = QStringLiteral("NSStrokeWidth");
inline const QString kCTStrokeColor = QStringLiteral("NSStrokeColor");
inline const QString kCTSuperscript = QStringLiteral("NSSuperScript");
inline const QString kCTUnderlineStyle = QStringLiteral("NSUnderline");
inline const QString kCTUnderlineColor = QStringLiteral("NSUnderlineColor");
inline const QString kCTVerticalForms = QStringLiteral("CTVerticalForms");
inline const QString kCTGlyphInfo = QStringLiteral("NSGlyphInfo");
// Platform names.
inline const QString NSFont = QStringLiteral("NSFont");
inline const QString NSForegroundColor = QStringLiteral("NSColor");
inline const QString NSParagraphStyle = QStringLiteral("NSParagraphStyle");
inline const QString NSKern = QStringLiteral("NSKern");
inline const QString NSCharacterShape = QStringLiteral("NSCharacterShape");
inline const QString NSLigature = QStringLiteral("NSLigature");
inline const QString NSStrokeWidth = QStringLiteral("NSStrokeWidth");
inline const QString NSStrokeColor = QStringLiteral("NSStrokeColor");
inline const QString NSSuperscript = QStringLiteral("NSSuperScript");
inline const QString NSUnderlineStyle = QStringLiteral("NSUnderline");
inline const QString NSUnderlineColor = QStringLiteral("NSUnderlineColor");
inline const QString NSGlyphInfo = QStringLiteral("NSGlyphInfo");
inline const QString NSAttachment = QStringLiteral("NSAttachment");
inline const QString NSLink = QStringLiteral("NSLink");
inline const QString NSBackgroundColor = QStringLiteral("NSBackgroundColor");
inline const QString KXAttachmentCell = QStringLiteral("KXAttachmentCellAttributeName");
} // namespace attr

// Paragraph style settings by Core Text specifier number.
enum CTParagraphStyleSpecifier : int {
    kCTParagraphStyleSpecifierAlignment = 0,
    kCTParagraphStyleSpecifierFirstLineHeadIndent = 1,
    kCTParagraphStyleSpecifierHeadIndent = 2,
    kCTParagraphStyleSpecifierTailIndent = 3,
    kCTParagraphStyleSpecifierTabStops = 4,
    kCTParagraphStyleSpecifierDefaultTabInterval = 5,
    kCTParagraphStyleSpecifierLineBreakMode = 6,
    kCTParagraphStyleSpecifierLineHeightMultiple = 7,
    kCTParagraphStyleSpecifierMaximumLineHeight = 8,
    kCTParagraphStyleSpecifierMinimumLineHeight = 9,
    kCTParagraphStyleSpecifierLineSpacing = 10,
    kCTParagraphStyleSpecifierParagraphSpacing = 11,
    kCTParagraphStyleSpecifierParagraphSpacingBefore = 12,
    kCTParagraphStyleSpecifierBaseWritingDirection = 13,
};
constexpr int kCTParagraphStyleSpecifierCount = 14;

enum CTTextAlignment : quint8 {
    kCTTextAlignmentLeft = 0,
    kCTTextAlignmentRight = 1,
    kCTTextAlignmentCenter = 2,
    kCTTextAlignmentJustified = 3,
    kCTTextAlignmentNatural = 4
};

// A Core Text paragraph style: the settings it has. Alignment and line break
// mode are unsigned bytes, the writing direction a signed byte (-1 natural);
// the others CGFloats. Tab stops are not kept.
struct VESK_EXPORT CTParagraphStyle {
    std::optional<double> values[kCTParagraphStyleSpecifierCount];

    void set(int specifier, double value);
    // CTParagraphStyleGetValueForSpecifier: false when the style lacks it.
    bool valueForSpecifier(int specifier, double* value) const;
    bool operator==(const CTParagraphStyle& o) const;
};
using CTParagraphStyleRef = std::shared_ptr<const CTParagraphStyle>;

// The platform's paragraph style: every setting has a value.
struct VESK_EXPORT NSParagraphStyle {
    quint8 alignment = kCTTextAlignmentNatural;
    double firstLineHeadIndent = 0, headIndent = 0, tailIndent = 0, defaultTabInterval = 0;
    quint8 lineBreakMode = 0;
    double lineHeightMultiple = 0, maximumLineHeight = 0, minimumLineHeight = 0;
    double lineSpacing = 0, paragraphSpacing = 0, paragraphSpacingBefore = 0;
    qint8 baseWritingDirection = -1;
    bool operator==(const NSParagraphStyle&) const = default;
};

// A text attachment: the object in the text that holds a cell. Attachments
// are equal when they hold the same cell.
struct VESK_EXPORT NSTextAttachment {
    std::shared_ptr<KXAttachmentCell> cell;
    bool operator==(const NSTextAttachment& o) const { return cell == o.cell; }
};

// One attribute value.
using AttributeValue =
    std::variant<std::monostate, bool, qint64, double, QString, CTFont, CGColorRef, CTParagraphStyleRef,
                 NSTextAttachment, NSFont, QColor, NSParagraphStyle, std::shared_ptr<KXAttachmentCell>>;
VESK_EXPORT bool attributeValuesEqual(const AttributeValue& a, const AttributeValue& b);

using Attributes = QMap<QString, AttributeValue>;
VESK_EXPORT bool attributesEqual(const Attributes& a, const Attributes& b);

// NSStringFromRange / NSRangeFromString ("{location, length}").
VESK_EXPORT QString NSStringFromRange(NSRange range);
VESK_EXPORT NSRange NSRangeFromString(const QString& string);
// The part of a that lies in b.
VESK_EXPORT NSRange NSIntersectionRange(NSRange a, NSRange b);
inline quint64 NSMaxRange(NSRange r) { return r.location + r.length; }

class VESK_EXPORT AttributedString {
public:
    struct Run {
        quint64 length = 0;
        Attributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& text, const Attributes& attributes = {});
    // Undo actions recorded on a text go with it.
    ~AttributedString();
    AttributedString(const AttributedString&) = default;
    AttributedString(AttributedString&&) = default;
    AttributedString& operator=(const AttributedString&) = default;
    AttributedString& operator=(AttributedString&&) = default;

    const QString& string() const { return text_; }
    quint64 length() const { return quint64(text_.size()); }
    const std::vector<Run>& runs() const { return runs_; }
    bool operator==(const AttributedString& o) const;

    // Range checks: a range lies inside the text when its end, computed
    // without overflow, is at most the length.
    bool containsRange(NSRange range) const;

    // The attributes at index (nothing past the end) and their run.
    Attributes attributesAtIndex(quint64 index, NSRange* effectiveRange = nullptr) const;
    // The same, with the run cut to `limit`.
    Attributes attributesAtIndexLongestEffectiveRange(quint64 index, NSRange* range, NSRange limit) const;
    // One attribute at index and the longest stretch where it is equal, cut to `limit`.
    AttributeValue attributeAtIndex(const QString& name, quint64 index, NSRange* range = nullptr,
                                    NSRange limit = {0, NSNotFound}) const;

    // Edits; a range outside the text changes nothing and answers false.
    bool setAttributes(const Attributes& attributes, NSRange range);
    bool addAttribute(const QString& name, const AttributeValue& value, NSRange range);
    bool addAttributes(const Attributes& attributes, NSRange range);
    bool removeAttribute(const QString& name, NSRange range);
    // New characters take the attributes of the first replaced character, or
    // of the character before the range (the first character at index 0).
    bool replaceCharactersInRangeWithString(NSRange range, const QString& text);
    bool replaceCharactersInRangeWithAttributedString(NSRange range, const AttributedString& text);
    bool insertAttributedString(const AttributedString& text, quint64 index);
    void appendAttributedString(const AttributedString& text);
    AttributedString attributedSubstringFromRange(NSRange range) const;

    // The paragraph around a range: from after the previous paragraph
    // separator to after the next one (or the end).
    NSRange paragraphRangeForRange(NSRange range) const;

    // Calls f(range, attributes) for every run inside `range`, cut to it.
    void enumerateRuns(NSRange range, const std::function<void(NSRange, const Attributes&)>& f) const;

    // ---- Serialization ----
    // The stored form: a keyed archive of { "String": text, "{loc, len}": attributes }.
    QByteArray serializedRepresentation() const;
    // Platform attributes, or nullopt for data that does not read as stored text.
    static std::optional<AttributedString> attributedStringFromData(const QByteArray& data);
    static QVariantMap codableDictionary(const Attributes& attributes);
    static Attributes attributesFromPropertlyList(const QVariantMap& plist);
    static QVariant propertyListFromCGColor(const CGColorRef& color);
    static CGColorRef createCGColorFromPropertyList(const QVariant& plist);
    static QVariantMap paragraphDictionaryFrom(const CTParagraphStyleRef& style);
    static CTParagraphStyleRef createParagraphStyleFromDictionary(const QVariantMap& dictionary);
    quint64 indexOfCell(const KXAttachmentCell* cell) const;
    std::vector<std::shared_ptr<KXAttachmentCell>> attachmentCells() const;
    std::vector<std::shared_ptr<KXAttachmentCell>> attachmentCellsInRange(NSRange range) const;
    AttributedString attributedStringWithFontSizeAndCGColor(CGFloat size, const CGColorRef& color) const;
    QString plainText() const;
    // The whole text measured as one line: (width, ascent + descent + leading + 2).
    CGSize size() const;
    // Draw nothing (kept for callers of the interface).
    void drawLineAtPoint(CGPoint point) const { drawLineAtPointConstrainsToWidth(point, 0); }
    void drawLineAtPointConstrainsToWidth(CGPoint, CGFloat) const {}

    // ---- MacSerialization ----
    AttributedString CoreTextFromNSTextStorage() const;
    AttributedString CoreTextToNSTextStorage() const;
    static Attributes CTAttributesFromNSAttributes(const Attributes& attributes);
    static Attributes CTAttributesToNSAttributes(const Attributes& attributes);
    static QVariant propertyListFromNSColor(const QColor& color);

    // ---- Undo ----
    // Each registers its inverse with the undo manager (which may be null)
    // and leaves its range in affectedRange(). Ranges outside the text are
    // refused (false, nothing changed, nothing recorded).
    bool replaceCharactersInRangeWithTextUndoManager(NSRange range, const AttributedString& text, NSUndoManager* undo);
    bool replaceCharactersInRangeWithTextUndoManager(NSRange range, const QString& text, NSUndoManager* undo);
    bool insertAttributedStringAtIndexUndoManager(const AttributedString& text, quint64 index, NSUndoManager* undo);
    bool addAttributeUndoManager(const QString& name, const AttributeValue& value, NSRange range, NSUndoManager* undo);
    bool removeAttributeUndoManager(const QString& name, NSRange range, NSUndoManager* undo);
    bool setAttributesUndoManager(const Attributes& attributes, NSRange range, NSUndoManager* undo);
    static NSRange affectedRange();

    // ---- Style ----
    static Attributes standardDetailedAttributes();
    static Attributes checkboxDetailedAttributes();
    static Attributes ubiquitousAttributes();
    static Attributes folderAttributes();
    static Attributes whiteFolderAttributes();
    static Attributes folderDetailedAttributes();
    static Attributes navigationBarAttributes();
    static Attributes alarmDateAttributes();
    static Attributes alarmTimeAttributes();
    static Attributes alarmAMPMAttributes();
    static Attributes iCloudStatusDetailedAttributes();
    static Attributes timeStampAttributes();
    // The style of plain text: the first character's attributes of a stored
    // sample (the serialised text the application keeps in its settings as
    // "the plain text style"), else the system font at 18 points in black.
    // The kit keeps no setting of its own; the caller reads the sample.
    static Attributes plainTextAttributes(const QByteArray& storedSample);
    void makeSmallerInRange(NSRange range);
    void makeBiggerInRange(NSRange range);

    // The edits behind the undoable operations (the worker forms).
    bool addAttributeWorker(const QString& name, const AttributeValue& value, NSRange range, NSRange originalRange,
                            NSUndoManager* undo);
    bool removeAttributeWorker(const QString& name, NSRange range, NSRange originalRange, NSUndoManager* undo);

private:
    QString text_;
    std::vector<Run> runs_; // lengths add up to the text's length; none empty
    size_t runIndexAt(quint64 index, quint64* runStart) const;
    // Splits runs so that a run boundary lies at index; answers the run index starting there.
    size_t splitAt(quint64 index);
    void normalize();
    void mergeRuns(size_t from, size_t to);
    template <typename F>
    bool editRange(NSRange range, F&& f);
};
