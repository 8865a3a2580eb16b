#pragma once
// One theme collection on disk: a folder holding a property list of
// characters (tab designs) and their picture files.
//
// Pictures are plain QImages at device pixel ratio 1 (the collection's pixels;
// the theme divides by Screens::maximumScaleFactor() to measure in points).
// SVG pictures are rendered at maximumScaleFactor(). Every image operation
// takes an optional placeholder colour: when given, SVG colours equal to the
// placeholder 254/243/139 are drawn in that colour (its red, green and blue,
// the SVG colour's own alpha); without it SVG pictures are drawn as written.
// Rendered SVG pictures are cached per file, colour and scale until
// clearSVGCache().
//
//   CharacterThemeEntry entry("Pins", path, /*editable*/ false);
//   if (!entry.loadTheme()) log(entry.loadError());
//   double d = 0;
//   QImage bottom = entry.imageForThemeID("PIN1", 0, &d, QColor(Qt::white));
#include "platform/Service.h"
#include "platform/SvgImage.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The first character the process read: the "ID" of the first character of
// the first collection loaded, set once. The registry's default character
// when none is stored. A process-wide service; a test installs a fresh one
// (platform::ScopedFake<FirstLoadedCharacter, FirstLoadedCharacter>) to read
// collections as a new process would.
class FirstLoadedCharacter {
    QUIVER_SERVICE(FirstLoadedCharacter)
public:
    // Empty until a collection has been loaded.
    QString identifier() const { return identifier_; }
    // Keeps the identifier unless one is kept already.
    void collectionLoaded(const QString& firstIdentifier);

private:
    QString identifier_;
};

// Shows a collection's detail popover: the theme manager window provides it.
// Until a window is installed, the process's own one shows nothing.
class CharacterThemePopover {
    QUIVER_SERVICE(CharacterThemePopover)
public:
    virtual ~CharacterThemePopover() = default;
    virtual void showPopover(QObject* sender) = 0;
};

class CharacterThemeEntry : public QObject {
    Q_OBJECT
public:
    explicit CharacterThemeEntry(QObject* parent = nullptr);
    CharacterThemeEntry(const QString& title, const QString& path, bool editable, QObject* parent = nullptr);

    // Reads the character list: the first "*.plist" of the folder (listing
    // order) whose top level is a non-empty array of character dictionaries,
    // each with a string "ID". Sets key, characters and icon. Answers false
    // for a folder without such a list; loadError() then says why.
    bool loadTheme();
    QString loadError() const { return loadError_; }

    // The display title: the stored title (looked up in the string table when
    // the entry is not editable), put into "%@ (disabled)" when it is off.
    QString title() const;
    QString storedTitle() const { return title_; }
    void setTitle(const QString& title);

    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }
    QString key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    QVariantList characters() const { return characters_; }
    void setCharacters(const QVariantList& characters) { characters_ = characters; }
    // The sample picture of the first character, with a device pixel ratio
    // that makes its deviceIndependentSize() fit into 32 x 32 points.
    QImage icon() const { return icon_; }
    void setIcon(const QImage& icon) { icon_ = icon; }
    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool on() const { return on_; }
    // Stores the state and updates "disabledCollectionPaths" in the user defaults.
    void setOn(bool on);

    std::optional<QVariantMap> characterWithID(const QString& identifier) const;
    // The character's picture for anchor 0 to 3, or its sample for 4 (the
    // bottom picture when it has none); null otherwise.
    QImage imageForCharacterTheme(const QVariantMap& character, int anchor,
                                  const std::optional<QColor>& placeholder = std::nullopt) const;
    // The picture of the identified character and, through descender when it
    // is not null, its descender for the anchor.
    QImage imageForThemeID(const QString& identifier, int anchor, double* descender,
                           const std::optional<QColor>& placeholder = std::nullopt) const;
    // One picture file of a folder: name.svg (zlib stream), else name.png
    // (zlib stream; name@2x.png when the largest screen scale is above 1),
    // else name.tiff / name@2x.tiff as it lies. Null when missing, broken, or
    // when the name would leave the folder.
    static QImage imageForName(const QString& name, const QString& folder,
                               const std::optional<QColor>& placeholder = std::nullopt);

    // Forwards to the theme registry's popover (CharacterThemePopover).
    void showPopover(QObject* sender);

    // The "ID" of the first character of the first collection loaded in the
    // process; empty until then. Set once (FirstLoadedCharacter).
    static QString fallbackDefaultCharacterIdentifier();
    // Empties the cache of rendered SVG pictures.
    static void clearSVGCache();

    // The SVG colour that the note colour replaces: 254/243/139.
    static QColor svgPlaceholderColor() { return QColor(254, 243, 139); }
    // The substitution the SVG renderer applies for a placeholder colour
    // (identity without one).
    static platform::ColorSubstitution placeholderSubstitution(const std::optional<QColor>& placeholder);
    // Whether a base name from a property list stays inside its folder: not
    // empty, without "/", ".." or NUL.
    static bool isSafeName(const QString& name);

signals:
    void titleAboutToChange();
    void titleChanged();

private:
    QString title_;
    QString path_;
    QString key_;
    QVariantList characters_;
    QImage icon_;
    bool editable_ = false;
    bool on_ = true;
    QString loadError_;
};
