/*
 * Reads a folder's character list and turns the names in it into decoded pictures, descenders and
 * a small icon. loadTheme() fills the state the lookups use, unless the setters supply it; a
 * lookup then goes from an ID to its dictionary, from the anchor to a base name, and from that
 * name to an SVG, PNG or TIFF file under path_. Base names come from the property list, so they
 * pass isSafeName() and a check of the resolved path before a file is opened. The SVG cache and
 * the record of reported files are shared by all entries of the process.
 */
#include "themes/CharacterThemeEntry.h"
#include "settings/SettingsKeys.h"

#include "platform/ImageDecode.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Zlib.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <utility>

namespace {

// Compressed picture files and character lists larger than this are refused.
constexpr qint64 kMaxPictureFileBytes = 16 * 1024 * 1024;
// TIFF files are not inflated after reading, so this bounds the very bytes handed to the decoder.
constexpr qint64 kMaxTiffFileBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxCharacterListBytes = 8 * 1024 * 1024;
// Rendered SVG pictures kept, in KiB.
constexpr int kSvgCacheKiB = 64 * 1024;

// The capacity is counted in the unit of the costs given to insert(), here KiB. QCache owns its
// images and deletes the least recently used ones when the total cost would exceed the capacity.
QCache<QString, QImage>& svgCache() {
    static QCache<QString, QImage> cache(kSvgCacheKiB);
    return cache;
}

// No theme manager window: nothing to show.
class NoPopover : public CharacterThemePopover {
public:
    void showPopover(QObject*) override {}
};

FirstLoadedCharacter& processFirstCharacter() {
    static FirstLoadedCharacter character;
    return character;
}

NoPopover& noPopover() {
    static NoPopover popover;
    return popover;
}

// Each broken picture file is reported once per process.
void reportOnce(const QString& path, const QString& problem) {
    // The path alone is the key: a second, different problem with the same file is not logged.
    static QSet<QString> reported;
    if (reported.contains(path)) return;
    reported.insert(path);
    platform::logLine(QStringLiteral("** theme picture %1: %2").arg(path, problem));
}

// The file, when it exists inside the folder (after following links).
std::optional<QString> fileInFolder(const QString& folder, const QString& fileName) {
    const QFileInfo file(QDir(folder).filePath(fileName));
    if (!file.exists() || !file.isFile()) return std::nullopt;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    // The slash appended to the folder makes the prefix end at a whole path component. Without it,
    // /themes/Pins would also accept a link leading to /themes/Pins2/a.svg.
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty() ||
        !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'))) {
        reportOnce(file.filePath(), QStringLiteral("lies outside its collection folder"));
        return std::nullopt;
    }
    return file.filePath();
}

std::optional<QByteArray> readLimited(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportOnce(path, QStringLiteral("cannot be read"));
        return std::nullopt;
    }
    // The size is tested before reading, so an oversized file never reaches memory. A file of
    // exactly the limit is accepted.
    if (file.size() > limit) {
        reportOnce(path, QStringLiteral("is larger than %1 bytes").arg(limit));
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QByteArray> readInflated(const QString& path) {
    std::optional<QByteArray> compressed = readLimited(path, kMaxPictureFileBytes);
    if (!compressed) return std::nullopt;
    QString error;
    // The file limit says little about the inflated size, since a short zlib stream can expand
    // enormously; the output therefore has a limit of its own.
    std::optional<QByteArray> bytes = platform::zlib::inflate(*compressed, platform::zlib::kDefaultInflateLimit,
                                                              &error);
    if (!bytes || bytes->isEmpty()) {
        // An empty but valid stream sets no error text, so it needs its own message.
        reportOnce(path, bytes ? QStringLiteral("is empty") : error);
        return std::nullopt;
    }
    return bytes;
}

// Line breaks separate the parts, as in "<path>\n#ffff0000\n2" for opaque red at scale 2. An
// invalid placeholder shares the "-" key with a missing one, because placeholderSubstitution()
// treats both alike. The file's date is not part of the key, so a changed SVG shows up only after
// its cached picture is gone.
QString cacheKey(const QString& path, const std::optional<QColor>& placeholder, double scale) {
    return path + QLatin1Char('\n') +
           (placeholder && placeholder->isValid() ? placeholder->name(QColor::HexArgb) : QStringLiteral("-")) +
           QLatin1Char('\n') + QString::number(scale);
}

// What is wrong with a character-list entry, or nothing when it is a
// dictionary with a string "ID".
QString characterProblem(const QVariant& entry, qsizetype index) {
    if (entry.typeId() != QMetaType::QVariantMap) return QStringLiteral("character %1 is not a dictionary").arg(index);
    const QVariant identifier = entry.toMap().value(QStringLiteral("ID"));
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return QStringLiteral("character %1 has no \"ID\" string").arg(index);
    return {};
}

// The usable characters of a list. A broken entry is skipped with a log line
// naming it; the others load. *problem tells why nothing is left.
QVariantList usableCharacters(const QVariantList& list, const QString& file, QString* problem) {
    if (list.isEmpty()) {
        *problem = QStringLiteral("the character list is empty");
        return {};
    }
    QVariantList usable;
    QStringList skipped;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString wrong = characterProblem(list[i], i);
        if (wrong.isEmpty()) usable.append(list[i]);
        else skipped << wrong;
    }
    if (usable.isEmpty()) {
        *problem = skipped.join(QStringLiteral(", "));
        return {};
    }
    for (const QString& wrong : skipped)
        platform::logLine(QStringLiteral("** theme collection %1: %2, skipped **").arg(file, wrong));
    return usable;
}

std::optional<double> numberFor(const QVariantMap& character, const QString& key) {
    const QVariant value = character.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    // Rounding to float shows in the result: 0.1 in the list comes back as about 0.10000000149.
    const float number = value.toFloat(&ok); // descenders are single precision
    if (!ok) return std::nullopt;
    return static_cast<double>(number);
}

} // namespace

// The process-wide defaults come from functions with local statics, so each object is built when
// its function is first called.
QUIVER_DEFINE_SERVICE(FirstLoadedCharacter, processFirstCharacter())
QUIVER_DEFINE_SERVICE(CharacterThemePopover, noPopover())

void FirstLoadedCharacter::collectionLoaded(const QString& firstIdentifier) {
    // The first non-empty identifier wins. loadTheme() passes one that characterProblem() has
    // already found to be a non-empty string.
    if (identifier_.isEmpty()) identifier_ = firstIdentifier;
}

CharacterThemeEntry::CharacterThemeEntry(QObject* parent) : QObject(parent) {}

// Only stores the values; the folder is not touched until loadTheme().
CharacterThemeEntry::CharacterThemeEntry(const QString& title, const QString& path, bool editable, QObject* parent)
    : QObject(parent), title_(title), path_(path), editable_(editable) {}

// Tries one property list after another and stops at the first usable one, collecting the reasons
// for the rejected ones. characters_ and icon_ are written only on success, so a failed reload
// leaves the earlier ones in place.
bool CharacterThemeEntry::loadTheme() {
    loadError_.clear();
    const QDir dir(path_);
    // QDir takes an empty path as the current directory, which exists, so the empty path needs its
    // own test.
    if (path_.isEmpty() || !dir.exists()) {
        loadError_ = QStringLiteral("the collection folder %1 cannot be read").arg(path_);
        return false;
    }
    // Unsorted keeps the order the file system delivers, so with several usable lists in one
    // folder the choice depends on that order.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList problems;
    for (const QFileInfo& entry : entries) {
        // The comparison is case-sensitive: "Pins.PLIST" is passed over.
        if (entry.suffix() != QLatin1String("plist")) continue;
        key_ = entry.completeBaseName();
        QString error;
        const QVariant list = platform::readPropertyListFile(entry.filePath(), &error, kMaxCharacterListBytes);
        if (!list.isValid()) {
            problems << QStringLiteral("%1: %2").arg(entry.fileName(), error);
            continue;
        }
        if (list.typeId() != QMetaType::QVariantList) {
            problems << QStringLiteral("%1: not a list of characters").arg(entry.fileName());
            continue;
        }
        QString problem;
        const QVariantList characters = usableCharacters(list.toList(), entry.filePath(), &problem);
        if (characters.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(entry.fileName(), problem);
            continue;
        }
        const QVariantMap first = characters.first().toMap();
        FirstLoadedCharacter::instance().collectionLoaded(first.value(QStringLiteral("ID")).toString());
        characters_ = characters;

        // A missing or broken sample picture leaves the icon null but does not fail the load.
        icon_ = imageForCharacterTheme(first, 4);
        if (!icon_.isNull()) {
            // The smaller ratio makes the longer side 32 points. A 128 x 64 picture gives f = 0.25
            // and a device pixel ratio of 4, so it measures 32 x 16; a 16 x 16 picture gives f = 2
            // and is enlarged to 32 x 32. The pixels themselves are not resampled.
            const double f = std::min(32.0 / icon_.width(), 32.0 / icon_.height());
            icon_.setDevicePixelRatio(1.0 / f); // its size in points fits 32 x 32
        }
        return true;
    }
    loadError_ = problems.isEmpty() ? QStringLiteral("the collection %1 holds no character list").arg(path_)
                                    : QStringLiteral("the collection %1 has no usable character list (%2)")
                                          .arg(path_, problems.join(QStringLiteral("; ")));
    return false;
}

QString CharacterThemeEntry::title() const {
    QString text = editable_ ? title_ : platform::localizedString(title_);
    if (!on_) {
        QString format = platform::localizedString(QStringLiteral("%@ (disabled)"));
        // "%@" is not a marker QString::arg() knows, so it is replaced by position. This also
        // leaves a "%1" inside the title as it is. A translation without the marker is shown
        // alone, without the title.
        const qsizetype at = format.indexOf(QLatin1String("%@"));
        text = at < 0 ? format : format.replace(at, 2, text);
    }
    return text;
}

void CharacterThemeEntry::setTitle(const QString& title) {
    if (title == title_) return;
    // This signal comes before the assignment, so a receiver connected directly can still read the
    // old title.
    emit titleAboutToChange();
    title_ = title;
    emit titleChanged();
}

void CharacterThemeEntry::setOn(bool on) {
    // title() depends on on_, so switching announces a title change too, even when the state stays
    // the same. Both signals go out before the user defaults are updated.
    emit titleAboutToChange();
    on_ = on;
    emit titleChanged();

    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    QVariantList disabled = defaults.arrayForKey(QLatin1String(Settings::disabledCollectionPaths));
    if (on) {
        // removeAll() also clears duplicates, while the contains() test below keeps a repeated
        // setOn(false) from adding the key twice.
        disabled.removeAll(QVariant(key_));
    } else if (!disabled.contains(QVariant(key_))) {
        disabled.append(key_);
    }
    defaults.setObject(disabled, QLatin1String(Settings::disabledCollectionPaths));
}

// Scans in list order, so the first of several characters with the same ID wins. The type is
// tested here again because setCharacters() accepts lists that have not gone through
// usableCharacters().
std::optional<QVariantMap> CharacterThemeEntry::characterWithID(const QString& identifier) const {
    for (const QVariant& value : characters_) {
        const QVariantMap character = value.toMap();
        const QVariant id = character.value(QStringLiteral("ID"));
        if (id.typeId() == QMetaType::QString && id.toString() == identifier) return character;
    }
    return std::nullopt;
}

QImage CharacterThemeEntry::imageForCharacterTheme(const QVariantMap& character, int anchor,
                                                   const std::optional<QColor>& placeholder) const {
    static const QString keys[4] = {QStringLiteral("imageBottom"), QStringLiteral("imageTop"),
                                    QStringLiteral("imageLeft"), QStringLiteral("imageRight")};
    QVariant name;
    if (anchor >= 0 && anchor <= 3) {
        name = character.value(keys[anchor]);
    } else if (anchor == 4) {
        name = character.value(QStringLiteral("imageSample"));
        // The bottom picture stands in only when "imageSample" is absent. A sample entry of the
        // wrong type, or an empty one, gives a null image below.
        if (!name.isValid()) name = character.value(keys[0]);
    } else {
        return {};
    }
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty()) return {};
    return imageForName(name.toString(), path_, placeholder);
}

// The descender is set before the picture is loaded, so it can be valid although the image
// returned is null. An unknown identifier leaves *descender untouched.
QImage CharacterThemeEntry::imageForThemeID(const QString& identifier, int anchor, double* descender,
                                            const std::optional<QColor>& placeholder) const {
    const std::optional<QVariantMap> character = characterWithID(identifier);
    if (!character) return {};
    if (descender) {
        const QString bottom = QStringLiteral("descender");
        std::optional<double> value;
        switch (anchor) {
        case 0:
            value = numberFor(*character, bottom);
            // Unlike the other anchors, the bottom one writes nothing when the value is missing,
            // so the caller's initial value stands.
            if (value) *descender = *value;
            break;
        case 1:
            value = numberFor(*character, QStringLiteral("descenderTop"));
            if (!value) value = numberFor(*character, bottom);
            *descender = value.value_or(0.0);
            break;
        case 2:
            value = numberFor(*character, QStringLiteral("descenderLeft"));
            if (!value) value = numberFor(*character, bottom);
            *descender = value.value_or(0.0);
            break;
        case 3:
            // Right falls back to left, then to bottom, then to 0. With "descender" 4 and
            // "descenderLeft" 6, anchors 2 and 3 give 6 while anchor 1 gives 4.
            value = numberFor(*character, QStringLiteral("descenderRight"));
            if (!value) value = numberFor(*character, QStringLiteral("descenderLeft"));
            if (!value) value = numberFor(*character, bottom);
            *descender = value.value_or(0.0);
            break;
        default: break;
        }
    }
    return imageForCharacterTheme(*character, anchor, placeholder);
}

QImage CharacterThemeEntry::imageForName(const QString& name, const QString& folder,
                                         const std::optional<QColor>& placeholder) {
    if (!isSafeName(name)) {
        reportOnce(folder + QLatin1Char('/') + name, QStringLiteral("the name leaves its collection folder"));
        return {};
    }
    const double scale = platform::Screens::instance().maximumScaleFactor();

    // An SVG that exists decides the outcome: if it is broken, the result is null and no PNG or
    // TIFF is tried.
    if (const std::optional<QString> svgPath = fileInFolder(folder, name + QStringLiteral(".svg"))) {
        const QString key = cacheKey(*svgPath, placeholder, scale);
        // Returned as a copy, because the cached object may be deleted by a later insert(). QImage
        // shares its pixels, so the copy is cheap.
        if (const QImage* cached = svgCache().object(key)) return *cached;
        const std::optional<QByteArray> text = readInflated(*svgPath);
        if (!text) return {};
        QString error;
        const platform::SvgImage svg = platform::SvgImage::fromData(*text, &error);
        if (svg.isNull()) {
            reportOnce(*svgPath, error);
            return {};
        }
        QImage image = svg.render(scale, placeholderSubstitution(placeholder), &error);
        if (image.isNull()) {
            reportOnce(*svgPath, error);
            return {};
        }
        // The added 1 keeps tiny pictures from costing nothing. The cap matters because QCache
        // deletes at once an object that costs more than the whole capacity. A 512 x 512 picture
        // at 4 bytes per pixel costs 1025, so 63 of them fit.
        const int cost = static_cast<int>(std::min<qsizetype>(image.sizeInBytes() / 1024 + 1, kSvgCacheKiB));
        svgCache().insert(key, new QImage(image), cost);
        return image;
    }

    // Any scale above 1 selects the "@2x" name for both PNG and TIFF, and the plain name is then
    // not tried. These pictures are decoded anew on each call, and the placeholder has no effect
    // on them.
    const QString base = scale > 1.0 ? name + QStringLiteral("@2x") : name;
    if (const std::optional<QString> pngPath = fileInFolder(folder, base + QStringLiteral(".png"))) {
        const std::optional<QByteArray> bytes = readInflated(*pngPath);
        if (!bytes) return {};
        QString error;
        QImage image = platform::decodeImage(*bytes, "png", &error);
        if (image.isNull()) reportOnce(*pngPath, error);
        return image;
    }
    if (const std::optional<QString> tiffPath = fileInFolder(folder, base + QStringLiteral(".tiff"))) {
        const std::optional<QByteArray> bytes = readLimited(*tiffPath, kMaxTiffFileBytes);
        if (!bytes) return {};
        QString error;
        QImage image = platform::decodeImage(*bytes, "tiff", &error);
        if (image.isNull()) reportOnce(*tiffPath, error);
        return image;
    }
    return {};
}

void CharacterThemeEntry::showPopover(QObject* sender) { CharacterThemePopover::instance().showPopover(sender); }

QString CharacterThemeEntry::fallbackDefaultCharacterIdentifier() {
    return FirstLoadedCharacter::instance().identifier();
}

// Images already handed out keep their pixels, which QImage counts by reference.
void CharacterThemeEntry::clearSVGCache() { svgCache().clear(); }

platform::ColorSubstitution CharacterThemeEntry::placeholderSubstitution(const std::optional<QColor>& placeholder) {
    if (!placeholder || !placeholder->isValid()) return {};
    // trunc(component x 255) of the colour's components, as 8-bit values.
    const QRgba64 wide = placeholder->toRgb().rgba64();
    // 65535 is the full 16-bit component, and integer division cuts off the fraction: 32768 gives
    // 127, where rounding would give 128. The product is at most 65535 x 255, which fits an int.
    const int red = (wide.red() * 255) / 65535;
    const int green = (wide.green() * 255) / 65535;
    const int blue = (wide.blue() * 255) / 65535;
    // The components are captured by value, so the function may outlive the placeholder it was
    // made from.
    return [red, green, blue](const QColor& c) {
        // Only an exact 8-bit match is replaced; 254/243/138 stays as drawn.
        if (c.red() != 254 || c.green() != 243 || c.blue() != 139) return c;
        return QColor(red, green, blue, c.alpha());
    };
}

// Works on the text alone, so links are left to fileInFolder(). ".." is refused anywhere, which
// also rules out a name such as "a..b".
bool CharacterThemeEntry::isSafeName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           !name.contains(QLatin1String(".."));
}
