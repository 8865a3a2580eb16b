#pragma once
// A push-on/push-off button that shows a font and a text colour ("Family 13"
// in that font and colour) and edits both through one shared font dialog and
// one shared colour dialog beside it. Any number of wells may exist; at most
// one is on (connected to the dialogs) at a time. Closing the font dialog or
// the well's window turns the well off.
//
// Main thread only.
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <functional>
#include <optional>

class QColorDialog;
class QFontDialog;

class FontWell : public QPushButton {
    Q_OBJECT
public:
    explicit FontWell(QWidget* parent = nullptr);
    ~FontWell() override;

    void setWellFont(const QFont& font);
    QFont wellFont() const { return font(); }
    // No colour: the title is black, and nothing is reported.
    void setColor(const std::optional<QColor>& color);
    std::optional<QColor> color() const { return color_; }

    void activate();
    void deactivate();
    bool isActive() const;

    // The dialogs' changes reach the active well here.
    void changeFont(const QFont& font);
    void changeColor(const QColor& color);

    // Told after every font or colour change made in the dialogs.
    std::function<void(FontWell*)> fontWellDidChange;

    // The shared dialogs (made at their first use).
    static QFontDialog* fontPanel();
    static QColorDialog* colorPanel();
    static FontWell* activeWell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void pushed(bool on);

    std::optional<QColor> color_;
};
