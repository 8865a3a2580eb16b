// The stored form of rich text and the conversions between the platform's
// and Core Text's attribute vocabularies.
#include "framework/AttributedString.h"
#include "framework/CGColorAdditions.h"
#include "framework/CoreTextLayout.h"
#include "framework/KXAttachmentCell.h"
#include "framework/KXCTFontUtils.h"
#include "framework/NSKeyedArchiver.h"
#include "framework/NSKeyedUnarchiver.h"

#include <cmath>

namespace {

// Key that holds the whole text in the archived map. The other keys are range strings, so the
// reader has to single this one out before it parses keys as ranges.
const QString kString = QStringLiteral("String");

// Attributes stored as they are (numbers and booleans).
const QStringList& plainKeys() {
    // These keys are the same in the text's attributes and in the stored map, so one list drives
    // both writing and reading. A key added here takes part in both directions.
    static const QStringList keys = {attr::kCTCharacterShape, attr::kCTKern,
                                     attr::kCTLigature,       attr::kCTForegroundColorFromContext,
                                     attr::kCTStrokeWidth,    attr::kCTSuperscript,
                                     attr::kCTUnderlineStyle, attr::kCTVerticalForms};
    return keys;
}
const QStringList& colorKeys() {
    static const QStringList keys = {attr::kCTForegroundColor, attr::kCTStrokeColor, attr::kCTUnderlineColor};
    return keys;
}

// Paragraph settings: stored name by specifier (tab stops, 4, are never stored).
const char* const kParagraphNames[kCTParagraphStyleSpecifierCount] = {
    "kCTParagraphStyleSpecifierAlignment",
    "kCTParagraphStyleSpecifierFirstLineHeadIndent",
    "kCTParagraphStyleSpecifierHeadIndent",
    "kCTParagraphStyleSpecifierTailIndent",
    nullptr,
    "kCTParagraphStyleSpecifierDefaultTabInterval",
    "kCTParagraphStyleSpecifierLineBreakMode",
    "kCTParagraphStyleSpecifierLineHeightMultiple",
    "kCTParagraphStyleSpecifierMaximumLineHeight",
    "kCTParagraphStyleSpecifierMinimumLineHeight",
    "kCTParagraphStyleSpecifierLineSpacing",
    "kCTParagraphStyleSpecifierParagraphSpacing",
    "kCTParagraphStyleSpecifierParagraphSpacingBefore",
    "kCTParagraphStyleSpecifierBaseWritingDirection"};

// Tests the stored type itself rather than whether a conversion would work: QVariant would turn
// the string "12" into 12, but a string is not accepted as a number here.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// Any other kind of value gives an invalid QVariant, which codableDictionary takes as the sign to
// leave the key out.
QVariant plainToVariant(const AttributeValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<qint64>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return *d;
    return {};
}

// Widens int to qint64 and float to double, so attributes read back use the same alternatives that
// plainToVariant writes. Unhandled types give the empty value, and attributesFromPropertlyList
// then omits the key.
AttributeValue variantToPlain(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return qint64(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    default: return {};
    }
}

// The value written for one paragraph setting.
QVariant paragraphValue(int specifier, double value) {
    // The stored types differ by setting: alignment is an integer, everything else a double that
    // has been rounded to float precision. A spacing of 0.1 is therefore stored as about
    // 0.100000001.
    switch (specifier) {
    case kCTParagraphStyleSpecifierAlignment: return qint64(quint8(value));
    case kCTParagraphStyleSpecifierLineBreakMode: return double(float(quint8(value)));
    // The signed direction is stored as its unsigned byte: -1 becomes 255 and is written as 255.0.
    // paragraphSetting undoes this by going through quint8 back to qint8, which gives -1 again.
    case kCTParagraphStyleSpecifierBaseWritingDirection: return double(float(quint8(qint8(value))));
    default: return double(float(value));
    }
}

// The setting read back from a stored value.
std::optional<double> paragraphSetting(int specifier, const QVariant& v) {
    // Answers nothing for a value of the wrong type, so callers leave that setting unset instead
    // of setting it to zero.
    if (!isNumber(v)) return std::nullopt;
    switch (specifier) {
    case kCTParagraphStyleSpecifierAlignment:
    case kCTParagraphStyleSpecifierLineBreakMode: return double(quint8(v.toLongLong()));
    case kCTParagraphStyleSpecifierBaseWritingDirection: return double(qint8(quint8(v.toLongLong())));
    default: {
        // Reads at float precision, matching what paragraphValue writes. NaN and infinities are
        // refused, so they cannot reach the layout measurements.
        const double d = double(v.toFloat());
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    }
}

// The loop index is both the specifier number and the position in kParagraphNames, so the table
// must keep the specifiers' order. Settings the style does not have are left out of the map, and a
// null style gives an empty map.
QVariantMap namedParagraphDictionary(const CTParagraphStyleRef& style) {
    QVariantMap m;
    if (!style) return m;
    for (int i = 0; i < kCTParagraphStyleSpecifierCount; ++i) {
        double v = 0;
        if (kParagraphNames[i] && style->valueForSpecifier(i, &v))
            m.insert(QString::fromLatin1(kParagraphNames[i]), paragraphValue(i, v));
    }
    return m;
}

// Looks up the known names instead of walking the map, so unknown keys are ignored. The result is
// non-null even for an empty map; it then simply has no settings.
CTParagraphStyleRef styleFromNamedDictionary(const QVariantMap& m) {
    auto style = std::make_shared<CTParagraphStyle>();
    for (int i = 0; i < kCTParagraphStyleSpecifierCount; ++i) {
        if (!kParagraphNames[i]) continue;
        const auto it = m.constFind(QString::fromLatin1(kParagraphNames[i]));
        if (it == m.constEnd()) continue;
        if (auto v = paragraphSetting(i, *it)) style->set(i, *v);
    }
    return style;
}

// Converts to RGB first, so a colour specified as HSV or CMYK also yields red, green and blue. The
// components are rounded to float, and an invalid colour gives null.
CGColorRef deviceColorOf(const QColor& c) {
    if (!c.isValid()) return nullptr;
    const QColor rgb = c.toRgb();
    return CGColorCreate(CGColorSpaceKind::DeviceRGB, {double(float(rgb.redF())), double(float(rgb.greenF())),
                                                       double(float(rgb.blueF())), double(float(rgb.alphaF()))});
}

QColor colorOf(const CGColorRef& c) { return CGColorAdditions::colorWithCGColor(c); }

// Sets every specifier except tab stops, even where the platform style holds its default. A
// converted style is thus fully explicit, unlike one from styleFromNamedDictionary, which may have
// gaps.
CTParagraphStyleRef ctStyleOf(const NSParagraphStyle& p) {
    auto s = std::make_shared<CTParagraphStyle>();
    s->set(kCTParagraphStyleSpecifierAlignment, p.alignment);
    s->set(kCTParagraphStyleSpecifierFirstLineHeadIndent, p.firstLineHeadIndent);
    s->set(kCTParagraphStyleSpecifierHeadIndent, p.headIndent);
    s->set(kCTParagraphStyleSpecifierTailIndent, p.tailIndent);
    s->set(kCTParagraphStyleSpecifierDefaultTabInterval, p.defaultTabInterval);
    s->set(kCTParagraphStyleSpecifierLineBreakMode, p.lineBreakMode);
    s->set(kCTParagraphStyleSpecifierLineHeightMultiple, p.lineHeightMultiple);
    s->set(kCTParagraphStyleSpecifierMaximumLineHeight, p.maximumLineHeight);
    s->set(kCTParagraphStyleSpecifierMinimumLineHeight, p.minimumLineHeight);
    s->set(kCTParagraphStyleSpecifierLineSpacing, p.lineSpacing);
    s->set(kCTParagraphStyleSpecifierParagraphSpacing, p.paragraphSpacing);
    s->set(kCTParagraphStyleSpecifierParagraphSpacingBefore, p.paragraphSpacingBefore);
    s->set(kCTParagraphStyleSpecifierBaseWritingDirection, p.baseWritingDirection);
    return s;
}

// Starts from a default NSParagraphStyle and overwrites only the settings the Core Text style has.
// The shared variable v is read only after valueForSpecifier answers true, so a value left from an
// earlier setting is not picked up.
NSParagraphStyle nsStyleOf(const CTParagraphStyle& s) {
    NSParagraphStyle p;
    double v = 0;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierAlignment, &v)) p.alignment = quint8(v);
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierFirstLineHeadIndent, &v)) p.firstLineHeadIndent = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierHeadIndent, &v)) p.headIndent = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierTailIndent, &v)) p.tailIndent = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierDefaultTabInterval, &v)) p.defaultTabInterval = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierLineBreakMode, &v)) p.lineBreakMode = quint8(v);
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierLineHeightMultiple, &v)) p.lineHeightMultiple = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierMaximumLineHeight, &v)) p.maximumLineHeight = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierMinimumLineHeight, &v)) p.minimumLineHeight = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierLineSpacing, &v)) p.lineSpacing = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierParagraphSpacing, &v)) p.paragraphSpacing = v;
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierParagraphSpacingBefore, &v)) p.paragraphSpacingBefore = v;
    // Narrowed as signed, unlike alignment and line break mode, so that a direction of -1 stays
    // -1.
    if (s.valueForSpecifier(kCTParagraphStyleSpecifierBaseWritingDirection, &v)) p.baseWritingDirection = qint8(v);
    return p;
}

// Answers null when the attribute is absent, is not an attachment or has no cell. The shared
// pointer keeps the cell alive after the local copy of the attribute value is gone.
std::shared_ptr<KXAttachmentCell> cellIn(const Attributes& a) {
    const AttributeValue v = a.value(attr::NSAttachment);
    if (auto* att = std::get_if<NSTextAttachment>(&v)) return att->cell;
    return nullptr;
}

// Walks the runs of source while writing into copy, so setting attributes does not disturb the
// runs being enumerated. The text stays the same; only the attributes of each run are replaced.
AttributedString convertRuns(const AttributedString& source, Attributes (*convert)(const Attributes&)) {
    AttributedString copy = source;
    source.enumerateRuns({0, source.length()},
                         [&](NSRange r, const Attributes& a) { copy.setAttributes(convert(a), r); });
    return copy;
}

} // namespace

// ---- stored form ----

QByteArray AttributedString::serializedRepresentation() const {
    // The conversion has to come first: codableDictionary looks for fonts, colours and paragraph
    // styles under Core Text keys and would miss those still held under platform keys.
    const AttributedString ct = CoreTextFromNSTextStorage();
    QVariantMap root;
    // Each run becomes one entry keyed by its range, with its attributes as a nested map.
    ct.enumerateRuns({0, ct.length()},
                     [&](NSRange r, const Attributes& a) { root.insert(NSStringFromRange(r), codableDictionary(a)); });
    root.insert(kString, text_);
    return NSKeyedArchiver::archivedDataWithRootObject(root);
}

std::optional<AttributedString> AttributedString::attributedStringFromData(const QByteArray& data) {
    // Empty data, a root that is not a map or a missing text fails the whole read. A bad run entry
    // further down is merely skipped, so the text survives with fewer attributes.
    if (data.isEmpty()) return std::nullopt;
    const QVariant root = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    if (root.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = root.toMap();
    const QVariant string = map.value(kString);
    if (string.typeId() != QMetaType::QString) return std::nullopt;
    AttributedString out(string.toString());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() == kString || it.value().typeId() != QMetaType::QVariantMap) continue;
        const NSRange r = NSRangeFromString(it.key());
        // Ranges come from the data and must fit the text before they are applied. With a text of
        // length 5, a range at 3 of length 4 would end at 7 and is skipped.
        if (r.length == 0 || !out.containsRange(r)) continue;
        // Two steps reverse the writing: the stored map becomes Core Text attributes, and these
        // become platform attributes.
        out.setAttributes(CTAttributesToNSAttributes(attributesFromPropertlyList(it.value().toMap())), r);
    }
    return out;
}

// Expects attributes in the Core Text vocabulary, with the attachment still under NSAttachment.
// Attributes it does not look for are left out of the result.
QVariantMap AttributedString::codableDictionary(const Attributes& a) {
    QVariantMap m;
    for (const QString& key : plainKeys()) {
        const QVariant v = plainToVariant(a.value(key));
        // Both tests are needed for a usable entry: the key must be present, and its value must be
        // a boolean or a number.
        if (a.contains(key) && v.isValid()) m.insert(key, v);
    }
    const AttributeValue font = a.value(attr::kCTFont);
    if (auto* f = std::get_if<CTFont>(&font)) {
        const QVariantMap fm = KXCTFontUtils::propertlyListRepresentationFromFont(*f);
        if (!fm.isEmpty()) m.insert(attr::kCTFont, fm);
    }
    for (const QString& key : colorKeys()) {
        const AttributeValue v = a.value(key);
        // A colour attribute holding a null reference is still written, as a null value. On
        // reading, that value is not a list, so createCGColorFromPropertyList answers null and the
        // key disappears.
        if (auto* c = std::get_if<CGColorRef>(&v)) m.insert(key, propertyListFromCGColor(*c));
    }
    const AttributeValue style = a.value(attr::kCTParagraphStyle);
    if (auto* s = std::get_if<CTParagraphStyleRef>(&style))
        m.insert(attr::kCTParagraphStyle, namedParagraphDictionary(*s));
    // Stores the cell itself under its own key instead of the attachment that holds it. The reader
    // obtains the attachment again from the cell.
    if (auto cell = cellIn(a)) m.insert(attr::KXAttachmentCell, QVariant::fromValue(cell));
    return m;
}

// Counterpart of codableDictionary. Each entry is checked by itself, so an unusable one is omitted
// without affecting the others. The result uses Core Text keys, except that an attachment goes in
// under NSAttachment.
Attributes AttributedString::attributesFromPropertlyList(const QVariantMap& plist) {
    Attributes a;
    for (const QString& key : plainKeys()) {
        const AttributeValue v = variantToPlain(plist.value(key));
        if (!std::holds_alternative<std::monostate>(v)) a.insert(key, v);
    }
    const QVariant font = plist.value(attr::kCTFont);
    if (font.typeId() == QMetaType::QVariantMap) {
        const CTFont f = KXCTFontUtils::createFontFromPropertlyListRepresentation(font.toMap());
        if (!f.isNull()) a.insert(attr::kCTFont, f);
    }
    for (const QString& key : colorKeys()) {
        if (!plist.contains(key)) continue;
        if (CGColorRef c = createCGColorFromPropertyList(plist.value(key))) a.insert(key, c);
    }
    const QVariant style = plist.value(attr::kCTParagraphStyle);
    if (style.typeId() == QMetaType::QVariantMap)
        a.insert(attr::kCTParagraphStyle, styleFromNamedDictionary(style.toMap()));
    const QVariant cell = plist.value(attr::KXAttachmentCell);
    // Compares the exact meta type, so only a real shared pointer to a cell is accepted. The
    // pointer may still be null, hence the second test before attachment() is called.
    if (cell.metaType() == QMetaType::fromType<std::shared_ptr<KXAttachmentCell>>()) {
        if (auto c = cell.value<std::shared_ptr<KXAttachmentCell>>()) a.insert(attr::NSAttachment, c->attachment());
    }
    return a;
}

// Brings every non-null colour to a list of four floats: red, green, blue, alpha. The colour space
// is not recorded.
QVariant AttributedString::propertyListFromCGColor(const CGColorRef& color) {
    if (!color) return QVariant::fromValue(nullptr);
    const auto& c = color->components();
    double rgba[4] = {0, 0, 0, 0};
    // The number of components decides the reading. Three are an opaque RGB colour, and two are
    // grey and alpha: {0.25, 0.5} becomes {0.25, 0.25, 0.25, 0.5}. Other counts leave all four at
    // zero, which is transparent black.
    switch (c.size()) {
    case 4: std::copy(c.begin(), c.end(), rgba); break;
    case 3: rgba[0] = c[0], rgba[1] = c[1], rgba[2] = c[2], rgba[3] = 1; break;
    case 2: rgba[0] = rgba[1] = rgba[2] = c[0], rgba[3] = c[1]; break;
    default: break;
    }
    QVariantList list;
    for (double v : rgba) list.append(double(float(v)));
    return list;
}

// Answers null for anything but a list of at most four finite numbers. One bad item rejects the
// whole list, so no colour is built from part of it.
CGColorRef AttributedString::createCGColorFromPropertyList(const QVariant& plist) {
    if (plist.typeId() != QMetaType::QVariantList) return nullptr;
    const QVariantList l = plist.toList();
    std::vector<double> v;
    for (const QVariant& item : l) {
        const double d = double(item.toFloat());
        if (!isNumber(item) || !std::isfinite(d)) return nullptr;
        v.push_back(d);
    }
    std::vector<double> rgba;
    // Shorter lists are filled up to four components: {0.2} becomes opaque {0.2, 0.2, 0.2, 1} and
    // {0.2, 0.8} becomes {0.2, 0.2, 0.2, 0.8}. An empty list is valid too and gives an opaque mid
    // grey.
    switch (v.size()) {
    case 0: rgba = {0.5, 0.5, 0.5, 1}; break;
    case 1: rgba = {v[0], v[0], v[0], 1}; break;
    case 2: rgba = {v[0], v[0], v[0], v[1]}; break;
    case 3: rgba = {v[0], v[1], v[2], 1}; break;
    case 4: rgba = v; break;
    default: return nullptr; // no colour has five or more components
    }
    return CGColorCreate(CGColorSpaceKind::DeviceRGB, rgba);
}

// Writes the same values as namedParagraphDictionary but keys them by specifier number, so the
// head indent is under "2" instead of its name. Only createParagraphStyleFromDictionary reads this
// form.
QVariantMap AttributedString::paragraphDictionaryFrom(const CTParagraphStyleRef& style) {
    QVariantMap m;
    if (!style) return m;
    for (int i = 0; i < kCTParagraphStyleSpecifierCount; ++i) {
        double v = 0;
        if (i != kCTParagraphStyleSpecifierTabStops && style->valueForSpecifier(i, &v))
            m.insert(QString::number(i), paragraphValue(i, v));
    }
    return m;
}

CTParagraphStyleRef AttributedString::createParagraphStyleFromDictionary(const QVariantMap& dictionary) {
    auto style = std::make_shared<CTParagraphStyle>();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        bool ok = false;
        const int i = it.key().toInt(&ok);
        // Keys are checked before use as specifiers: text that is not an integer, numbers out of
        // range and the tab stops are skipped. A map keyed by names would therefore give a style
        // without settings.
        if (!ok || i < 0 || i >= kCTParagraphStyleSpecifierCount || i == kCTParagraphStyleSpecifierTabStops) continue;
        if (auto v = paragraphSetting(i, it.value())) style->set(i, *v);
    }
    return style;
}

// ---- cells, plain text, size ----

quint64 AttributedString::indexOfCell(const KXAttachmentCell* cell) const {
    // Adds up run lengths to find where each run starts. With runs of length 3, 1 and 4 and the
    // cell in the second, the answer is 3. Cells are compared by identity, and a null cell matches
    // nothing, so it gives NSNotFound.
    quint64 start = 0;
    for (const Run& r : runs_) {
        if (auto c = cellIn(r.attributes); c && c.get() == cell) return start;
        start += r.length;
    }
    return NSNotFound;
}

std::vector<std::shared_ptr<KXAttachmentCell>> AttributedString::attachmentCells() const {
    return attachmentCellsInRange({0, length()});
}

std::vector<std::shared_ptr<KXAttachmentCell>> AttributedString::attachmentCellsInRange(NSRange range) const {
    std::vector<std::shared_ptr<KXAttachmentCell>> cells;
    // Clipping first lets callers pass a range that reaches past the end; only the part inside the
    // text is searched.
    range = NSIntersectionRange(range, {0, length()});
    if (range.length == 0) return cells;
    for (quint64 i = range.location; i < NSMaxRange(range);) {
        NSRange r;
        // Passing range as the limit confines the effective range r to the requested part. One
        // cell is added per effective range, so a cell covering several characters of it is listed
        // once.
        const AttributeValue v = attributeAtIndex(attr::NSAttachment, i, &r, range);
        if (auto* att = std::get_if<NSTextAttachment>(&v); att && att->cell) cells.push_back(att->cell);
        // Jumps to the end of the effective range, but moves on by at least one character so that
        // an empty range cannot stall the loop.
        i = NSMaxRange(r) > i ? NSMaxRange(r) : i + 1;
    }
    return cells;
}

AttributedString AttributedString::attributedStringWithFontSizeAndCGColor(CGFloat size, const CGColorRef& color) const {
    AttributedString copy = *this;
    // A null colour gives an invalid QColor, and the runs then keep the colours they have.
    const QColor platformColor = color ? colorOf(color) : QColor();
    enumerateRuns({0, length()}, [&](NSRange r, const Attributes& a) {
        const AttributeValue font = a.value(attr::kCTFont);
        // Only a font held under the Core Text key is replaced, by one of the same PostScript name
        // in the new size. The colour below is written under the platform key instead. The walk is
        // over this string while the changes go into copy.
        if (auto* f = std::get_if<CTFont>(&font); f && !f->isNull())
            copy.addAttribute(attr::kCTFont, CTFontCreateWithName(f->postScriptName(), size), r);
        if (platformColor.isValid()) copy.addAttribute(attr::NSForegroundColor, platformColor, r);
    });
    return copy;
}

QString AttributedString::plainText() const {
    QString out;
    for (quint64 i = 0; i < length();) {
        NSRange r;
        const AttributeValue v = attributeAtIndex(attr::NSAttachment, i, &r);
        // An attachment with a cell contributes the cell's own string in place of the characters
        // it covers, so the result can differ in length from the text. An attachment without a
        // cell falls through to those characters.
        if (auto* att = std::get_if<NSTextAttachment>(&v); att && att->cell) out += att->cell->stringRepresentation();
        else out += text_.mid(qsizetype(r.location), qsizetype(r.length));
        i = NSMaxRange(r) > i ? NSMaxRange(r) : i + 1;
    }
    return out;
}

CGSize AttributedString::size() const {
    // Measures everything as one line without wrapping.
    const CTLineRef line = CTLine::createWithAttributedString(*this);
    if (!line) return {};
    CGFloat ascent = 0, descent = 0, leading = 0;
    const CGFloat width = line->typographicBounds(&ascent, &descent, &leading);
    // Adds 2 to the line height: an ascent of 9, a descent of 3 and a leading of 1 give a height
    // of 15.
    return {width, ascent + descent + leading + 2};
}

// ---- vocabularies ----

AttributedString AttributedString::CoreTextFromNSTextStorage() const {
    return convertRuns(*this, &CTAttributesFromNSAttributes);
}
AttributedString AttributedString::CoreTextToNSTextStorage() const {
    return convertRuns(*this, &CTAttributesToNSAttributes);
}

// Builds a new set from the keys it knows, so other attributes are dropped. Values already in Core
// Text form, such as a CTFont under NSFont, are accepted as they are.
Attributes AttributedString::CTAttributesFromNSAttributes(const Attributes& ns) {
    Attributes ct;
    auto copyPlain = [&](const QString& from, const QString& to) {
        if (!ns.contains(from)) return;
        const AttributeValue& v = ns[from];
        // Lets only booleans and numbers through, the same kinds that plainToVariant can store.
        if (std::holds_alternative<bool>(v) || std::holds_alternative<qint64>(v) || std::holds_alternative<double>(v))
            ct.insert(to, v);
    };
    copyPlain(attr::NSKern, attr::kCTKern);
    copyPlain(attr::NSCharacterShape, attr::kCTCharacterShape);
    copyPlain(attr::NSLigature, attr::kCTLigature);
    // Must come before the platform colour is converted below: when both keys are present, the
    // later insert replaces this one and NSForegroundColor wins.
    if (auto it = ns.constFind(attr::kCTForegroundColor); it != ns.constEnd()) ct.insert(attr::kCTForegroundColor, *it);
    copyPlain(attr::NSStrokeWidth, attr::kCTStrokeWidth);
    copyPlain(attr::NSSuperscript, attr::kCTSuperscript);
    copyPlain(attr::NSUnderlineStyle, attr::kCTUnderlineStyle);
    copyPlain(attr::kCTVerticalForms, attr::kCTVerticalForms);
    if (auto it = ns.constFind(attr::NSFont); it != ns.constEnd()) {
        if (auto* f = std::get_if<NSFont>(&*it)) {
            const CTFont font = f->createCTFont();
            if (!font.isNull()) ct.insert(attr::kCTFont, font);
        } else if (std::holds_alternative<CTFont>(*it)) {
            ct.insert(attr::kCTFont, *it);
        }
    }
    auto convertColor = [&](const QString& from, const QString& to) {
        const AttributeValue v = ns.value(from);
        if (auto* c = std::get_if<QColor>(&v)) {
            // Goes through the four-number list, so the result is a device RGB colour at float
            // precision. An invalid QColor turns into a null value, then a null colour, and no
            // attribute is inserted.
            if (CGColorRef cg = createCGColorFromPropertyList(propertyListFromNSColor(*c))) ct.insert(to, cg);
        } else if (auto* cg = std::get_if<CGColorRef>(&v)) {
            ct.insert(to, *cg);
        }
    };
    convertColor(attr::NSForegroundColor, attr::kCTForegroundColor);
    if (auto it = ns.constFind(attr::NSParagraphStyle); it != ns.constEnd()) {
        if (auto* p = std::get_if<NSParagraphStyle>(&*it)) ct.insert(attr::kCTParagraphStyle, ctStyleOf(*p));
        else if (std::holds_alternative<CTParagraphStyleRef>(*it)) ct.insert(attr::kCTParagraphStyle, *it);
    }
    convertColor(attr::NSStrokeColor, attr::kCTStrokeColor);
    convertColor(attr::NSUnderlineColor, attr::kCTUnderlineColor);
    if (auto it = ns.constFind(attr::NSGlyphInfo); it != ns.constEnd()) ct.insert(attr::kCTGlyphInfo, *it);
    // The attachment keeps its platform key in both vocabularies, which is why cellIn can be used
    // on either.
    if (auto it = ns.constFind(attr::NSAttachment); it != ns.constEnd()) ct.insert(attr::NSAttachment, *it);
    return ct;
}

// Reverse of CTAttributesFromNSAttributes, again keeping only the keys it knows. Its copy helper
// takes any type of value, whereas copyPlain in the other direction filters by type.
Attributes AttributedString::CTAttributesToNSAttributes(const Attributes& ct) {
    Attributes ns;
    auto copy = [&](const QString& from, const QString& to) {
        if (auto it = ct.constFind(from); it != ct.constEnd()) ns.insert(to, *it);
    };
    copy(attr::kCTKern, attr::NSKern);
    copy(attr::kCTCharacterShape, attr::NSCharacterShape);
    copy(attr::kCTLigature, attr::NSLigature);
    // Kept under its own key, without renaming.
    copy(attr::kCTForegroundColorFromContext, attr::kCTForegroundColorFromContext);
    copy(attr::kCTStrokeWidth, attr::NSStrokeWidth);
    copy(attr::kCTSuperscript, attr::NSSuperscript);
    copy(attr::kCTUnderlineStyle, attr::NSUnderlineStyle);
    copy(attr::kCTVerticalForms, attr::kCTVerticalForms);
    if (auto it = ct.constFind(attr::kCTFont); it != ct.constEnd()) {
        if (auto* f = std::get_if<CTFont>(&*it); f && !f->isNull()) ns.insert(attr::NSFont, NSFont::fontWithCTFont(*f));
        else if (std::holds_alternative<NSFont>(*it)) ns.insert(attr::NSFont, *it);
    }
    auto convertColor = [&](const QString& from, const QString& to) {
        const AttributeValue v = ct.value(from);
        if (auto* c = std::get_if<CGColorRef>(&v)) {
            // A colour that cannot be turned into a valid QColor is left out, so the run counts as
            // having no colour set.
            const QColor q = colorOf(*c);
            if (q.isValid()) ns.insert(to, q);
        } else if (auto* q = std::get_if<QColor>(&v)) {
            ns.insert(to, *q);
        }
    };
    convertColor(attr::kCTForegroundColor, attr::NSForegroundColor);
    if (auto it = ct.constFind(attr::kCTParagraphStyle); it != ct.constEnd()) {
        // The reference itself may be null, so it is tested before nsStyleOf receives the
        // dereferenced style.
        if (auto* s = std::get_if<CTParagraphStyleRef>(&*it); s && *s)
            ns.insert(attr::NSParagraphStyle, nsStyleOf(**s));
        else if (std::holds_alternative<NSParagraphStyle>(*it)) ns.insert(attr::NSParagraphStyle, *it);
    }
    convertColor(attr::kCTStrokeColor, attr::NSStrokeColor);
    convertColor(attr::kCTUnderlineColor, attr::NSUnderlineColor);
    copy(attr::kCTGlyphInfo, attr::NSGlyphInfo);
    copy(attr::NSAttachment, attr::NSAttachment);
    return ns;
}

// Uses the same null value for an invalid colour as propertyListFromCGColor does for a null one,
// so readers treat both alike.
QVariant AttributedString::propertyListFromNSColor(const QColor& color) {
    if (!color.isValid()) return QVariant::fromValue(nullptr);
    return propertyListFromCGColor(deviceColorOf(color));
}
