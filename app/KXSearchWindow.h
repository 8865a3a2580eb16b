#pragma once
// The find panel: a small floating search field whose every change searches
// all notes (the document controller's findNotes: notes holding the text
// open without taking the keyboard, the others close). Two forms: over the
// tray menu's search item (borderless), and a titled tool window in the
// middle of the screen (shortcut 3). Escape in an empty field, losing the
// keyboard, or any menu showing fades the panel out and closes it.
//
// Threading: main thread only.
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPushButton;

// The panel's field: Escape in an empty field asks its delegate to end the
// search (searchShouldEnd), else empties the field.
class MySearchField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // Receives searchShouldEnd(field) (a slot or invokable taking QObject*).
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QObject* delegate() const { return delegate_; }
    // Escape handling: true when handled.
    bool performKeyEquivalent(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QObject> delegate_;
};

class KXSearchWindow : public QWidget {
    Q_OBJECT
public:
    // The panel's window level: above every standard level.
    static constexpr long kLevel = 39442384;
    static constexpr double kFadeSeconds = 0.1;
    static constexpr double kCloseDelay = 0.2;

    // rect: global points, top-left origin (Qt's).
    KXSearchWindow(const QRect& rect, bool independentWindow);
    ~KXSearchWindow() override;

    bool isIndependent() const { return independent_; }
    QString stringValue() const { return stringValue_; }
    // Stores the text (null becomes empty) and searches the notes with it.
    void setStringValue(const QString& value);
    MySearchField* searchBox() const { return searchBox_; }
    void setSearchBox(MySearchField* field) { searchBox_ = field; }

    // Fades out (0.1 s) and closes 0.2 s later; once.
    void resignKeyWindow();
    bool isClosing() const { return closing_; }

signals:
    // The panel has closed.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool independent_;
    QString stringValue_;
    QPointer<MySearchField> searchBox_;
    bool closing_ = false;
};

// The tray menu's search item: a field that opens the panel in menu form over
// itself when clicked (a covering button takes the click).
class KXSearchMenuItemView : public QWidget {
    Q_OBJECT
public:
    explicit KXSearchMenuItemView(QWidget* parent = nullptr);
    // The covering button's action.
    void focus();
    // Creates, shows and makes key a panel; answers its field. rect: global,
    // top-left origin; the menu form reaches 4 points lower and is 8 taller.
    static MySearchField* openSearchWindow(bool independent, QRect rect);
    Q_INVOKABLE void searchShouldEnd(QObject* field);
    KXSearchWindow* searchWindow() const { return searchWindow_; }
    QLineEdit* field() const { return field_; }
    QPushButton* activatingButton() const { return activatingButton_; }
    // The menu whose tracking ends when the panel opens.
    void setMenu(QWidget* menu) { menu_ = menu; }
    QSize sizeHint() const override { return QSize(200, 30); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* field_;
    QPushButton* activatingButton_;
    QPointer<KXSearchWindow> searchWindow_;
    QPointer<QWidget> menu_;
};
