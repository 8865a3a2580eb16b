#pragma once
// Test helpers: private XDG folders per test, the shared real-world fixtures,
// and small file utilities.
#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// Points $HOME and every XDG variable at a fresh temporary folder for the
// lifetime of the object, and drops cached settings so they reload from there.
class TempXdg {
public:
    TempXdg();
    ~TempXdg();
    QString root() const { return dir_.path(); }
    QString dataHome() const;
    QString configHome() const;

private:
    QTemporaryDir dir_;
    QByteArray saved_[6];
    bool had_[6] = {};
};

// A gtest fixture that gives every test its own XDG folders.
class IsolatedTest : public ::testing::Test {
protected:
    std::unique_ptr<TempXdg> xdg_ = std::make_unique<TempXdg>();
};

// The folder of real files written by other software, or an empty string when
// it is absent (tests then skip with a message).
QString sharedFixturesDir();
QString projectFixturesDir();
QString buildDir();

QByteArray readFile(const QString& path);
// A picture of one colour encoded in an image format ("png", "tiff").
QByteArray encodedImage(QSize size, const QColor& color, const char* format);
// An SVG document of one rectangle of the size filled with the colour text.
QByteArray solidSvg(int width, int height, const QString& fill);
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace testing_support

#define SKIP_WITHOUT_SHARED_FIXTURES(sub)                                       \
    do {                                                                        \
        if (::testing_support::sharedFixturesDir().isEmpty() ||                 \
            !QDir(::testing_support::sharedFixturesDir() + "/" + sub).exists()) \
            GTEST_SKIP() << "shared fixtures folder " << sub << " is absent";   \
    } while (0)
