/*
 * Checks what BVManager reports about an application: names, version text, store identifier and
 * links. The first case builds it without arguments and looks at the form of the shipped
 * application's answers. The second writes property lists into a folder under the isolated test
 * root, passes that folder to the constructor and compares exact results. There the application
 * list is searched for the CFBundleIdentifier, and the Apple ID found fills the %1 of a link
 * template.
 */
#include "TestEnvironment.h"

#include "app/BVManager.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QRegularExpression>

namespace {

class BVManagerTest : public testing_support::IsolatedTest {
protected:
    QString makeBundle(const QVariantMap& info, const QVariantList& apps) {
        const QString dir = xdg_->root() + "/res";
        QDir().mkpath(dir);
        testing_support::writeFile(dir + "/Info.plist", platform::writeXmlPropertyList(info));
        // An empty list writes no list file, so the folder then holds just what an earlier call
        // left there.
        if (!apps.isEmpty())
            testing_support::writeFile(dir + "/BrenvaleApps.plist", platform::writeXmlPropertyList(apps));
        return dir;
    }
    static QVariantMap app(const QString& bundle, const QString& apple) {
        return {{"Bundle ID", bundle}, {"Apple ID", apple}};
    }
};

TEST_F(BVManagerTest, TheShippedApplicationAnswersItsFacts) {
    BVManager m;
    EXPECT_EQ(m.displayName(), "Quiver");
    EXPECT_EQ(m.bundleName(), "Quiver");
    EXPECT_FALSE(m.bundleID().isEmpty());
    EXPECT_TRUE(m.versionString().startsWith("Version "));
    // Two or three number parts are accepted before the build number, so both "Version 2.1 (77)"
    // and "Version 2.1.3 (77)" match.
    EXPECT_TRUE(m.versionString().contains(QRegularExpression(R"(^Version \d+\.\d+(\.\d+)? \(\d+\)$)")))
        << m.versionString().toStdString();
    EXPECT_FALSE(m.copyrightString().isEmpty());
    EXPECT_FALSE(m.productAppleID().isEmpty());
    for (const QUrl& url :
         {m.macAppStoreURL(), m.macAppStoreInSafariURL(), m.storeReviewURL(), m.storeLinkURL(), m.appsFromUs()}) {
        EXPECT_EQ(url.scheme(), "https") << url.toString().toStdString();
        EXPECT_TRUE(url.isValid());
    }
}

TEST_F(BVManagerTest, StoreLookupRules) {
    const QVariantMap info{{"CFBundleName", "Quiver"},
                           {"CFBundleIdentifier", "org.example.Q"},
                           {"CFBundleShortVersionString", "2.1"},
                           {"CFBundleVersion", "77"},
                           {"QuiverStoreWebURLTemplate", "https://shop.example/app/id%1"},
                           {"QuiverStoreAppURLTemplate", "macappstore://shop.example/app/id%1"}};
    // Two entries with one identifier: the first wins.
    BVManager m(
        makeBundle(info, {app("org.example.Other", "1"), app("org.example.Q", "42"), app("org.example.Q", "43")}));
    EXPECT_TRUE(m.displayName().isNull()); // no display name: the bundle name does not stand in
    EXPECT_EQ(m.versionString(), "Version 2.1 (77)");
    EXPECT_EQ(m.productAppleID(), "42");
    EXPECT_EQ(m.macAppStoreInSafariURL(), QUrl("https://shop.example/app/id42"));
    EXPECT_TRUE(m.macAppStoreURL().isEmpty()); // only web addresses are formed
    EXPECT_TRUE(m.storeReviewURL().isEmpty()); // no template

    // makeBundle writes to the same folder again and replaces the list m was built from, so the
    // checks on m stand before this line.
    BVManager absent(makeBundle(info, {app("org.example.Other", "1")}));
    EXPECT_TRUE(absent.productAppleID().isNull());
    EXPECT_TRUE(absent.macAppStoreInSafariURL().isEmpty());
}

} // namespace
