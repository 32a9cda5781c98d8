/*
 * Checks what an installation puts on disk: the modes and contents of programs and systemd units,
 * the polkit policy, the first-run installer's copies and folders, and a desktop entry. The
 * fixture holds an installed tree, and the tests map install paths into it, then compare the files
 * with the tables and paths the programs themselves use. That ties the packaged text to the code,
 * so a change on one side alone fails here. Checks that need root or an optional file are left out
 * where those are absent.
 */
#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"
#include "Library/QVXFirstRunInstaller/TarnwickCommands.h"
#include "Library/QVXHelperTool/QVXHelperToolProtocol.h"
#include "Library/QVXSupportFiles/BrimselCommands.h"
#include "Platform/Accounts.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"
#include "tests/support/InstalledTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

namespace {

class InstalledHelpersTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test's body, so no test looks into a tree
    // whose installation failed.
    void SetUp() override { ASSERT_TRUE(tree.succeeded()) << tree.output().toStdString(); }

    QString installed(const QString &path) const { return tree.installed(path); }

    struct stat statOf(const QString &path) const
    {
        // lstat does not follow links, so a symbolic link in place of a file shows up as a link
        // and fails the mode comparisons.
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(installed(path)).constData(), &info), 0) << qPrintable(path);
        return info;
    }

    // The lines of a unit file, without its section headers.
    QStringList unitLines(const QString &name) const
    {
        QFile unit(installed(QStringLiteral(UNIT_DIR "/") + name));
        EXPECT_TRUE(unit.open(QIODevice::ReadOnly)) << qPrintable(name);
        return QString::fromUtf8(unit.readAll()).split(QLatin1Char('\n'));
    }

    InstalledTree tree{QStringLiteral(BUILD_FOLDER)};
};

TEST_F(InstalledHelpersTest, ProgramsAndUnitsGetTheirModes)
{
    for (const char *program : {"Menolin", "Kisperl", "Orvandel", "Tarnwick", "Brimsel"}) {
        const struct stat info = statOf(QStringLiteral(HELPERS_DIR "/") + QLatin1String(program));
        // The whole st_mode is compared, file type and permission bits together, so a set-user-ID
        // bit or a missing execute bit fails as well.
        EXPECT_EQ(info.st_mode, S_IFREG | 0755) << program;
        EXPECT_EQ(info.st_uid, ::geteuid()) << program;
    }
    // `name` is the program's file name and `socket` the stem of its units: "brimsel" gives
    // brimsel.socket and brimsel@.service. The second is a template because systemd starts one
    // instance for each connection under Accept=yes.
    struct Tool
    {
        const char *name;
        QString socket;
    };
    const Tool tools[] = {{"Tarnwick", QStringLiteral("tarnwick")}, {"Brimsel", QStringLiteral("brimsel")}};
    for (const Tool &tool : tools) {
        for (const QString &unit : {tool.socket + QStringLiteral(".socket"), tool.socket + QStringLiteral("@.service")})
            EXPECT_EQ(statOf(QStringLiteral(UNIT_DIR "/") + unit).st_mode, S_IFREG | 0644) << qPrintable(unit);
        const QStringList socket = unitLines(tool.socket + QStringLiteral(".socket"));
        // These look for whole lines in the list, so a commented-out setting or one with extra
        // text after it does not count.
        EXPECT_TRUE(socket.contains(QStringLiteral("ListenStream=/run/parlovo/%1.socket").arg(tool.socket)));
        EXPECT_TRUE(socket.contains(QStringLiteral("SocketMode=0666")));
        EXPECT_TRUE(socket.contains(QStringLiteral("Accept=yes")));
        const QStringList service = unitLines(tool.socket + QStringLiteral("@.service"));
        EXPECT_TRUE(service.contains(QStringLiteral("ExecStart=" HELPERS_DIR "/") + QLatin1String(tool.name)));
        EXPECT_TRUE(service.contains(QStringLiteral("NoNewPrivileges=yes")));
        EXPECT_TRUE(service.contains(QStringLiteral("Environment=PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8")));
    }
    // The clients ask where the units listen.
    qunsetenv("PARLOVO_ROOT");
    EXPECT_EQ(Paths::tarnwickSocket(), QStringLiteral("/run/parlovo/tarnwick.socket"));
    EXPECT_EQ(Paths::brimselSocket(), QStringLiteral("/run/parlovo/brimsel.socket"));
}

TEST_F(InstalledHelpersTest, EveryRightOfBothToolsIsAPolicyActionWithThePrompt)
{
    const QString policy = installed(QStringLiteral(POLKIT_DIR "/de.wexmure.parlovoSuite.helpers.policy"));
    EXPECT_EQ(statOf(QStringLiteral(POLKIT_DIR "/de.wexmure.parlovoSuite.helpers.policy")).st_mode, S_IFREG | 0644);
    QFile file(policy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One pass over the policy: `action` keeps the id of the latest action element, and the
    // message and allow_ elements that follow are filed under it.
    QXmlStreamReader xml(&file);
    QString action;
    QHash<QString, QStringList> defaults;
    QHash<QString, QHash<QString, QString>> messages;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("action")) {
            action = xml.attributes().value(QStringLiteral("id")).toString();
        } else if (xml.name() == QLatin1String("message")) {
            const QString language = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            // A message without xml:lang is the default text and is filed as English. For `de` the
            // key is the attribute's value.
            messages[action][language.isEmpty() ? QStringLiteral("en") : language] = xml.readElementText();
        } else if (xml.name().startsWith(QLatin1String("allow_"))) {
            defaults[action].append(xml.readElementText());
        }
    }
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());

    QSet<QString> rights;
    for (const QList<QVXHelperToolCommand> &table : {Tarnwick::commands(), Brimsel::commands()}) {
        for (const QVXHelperToolCommand &command : table) {
            // A command without a right is not put to polkit, so it needs no policy action.
            if (command.right.isEmpty())
                continue;
            rights.insert(command.right);
            EXPECT_EQ(command.promptKey, QStringLiteral("InstallPrompt")) << qPrintable(command.name);
        }
    }
    // The set folds commands that share a right into one entry, so this counts distinct rights
    // over both tables. A new right needs this number raised as well as an action in the policy.
    EXPECT_EQ(rights.size(), 2);
    for (const QString &right : rights) {
        const QString id = QVXHelperToolRights::polkitAction(right);
        ASSERT_TRUE(defaults.contains(id)) << qPrintable(right);
        // The text polkit shows must equal the InstallPrompt entry of the string table in both
        // languages, so the two have to change together.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")})
            EXPECT_EQ(messages[id][language], Localized::loadTable(language)->value(QStringLiteral("InstallPrompt"))) << qPrintable(language);
    }
    // The list holds three equal entries, so each action needs exactly three allow_ elements, all
    // with that value. With auth_admin_keep polkit remembers the authentication for a while; with
    // auth_admin it asks each time.
    EXPECT_EQ(defaults.value(QStringLiteral("de.wexmure.parlovoSuite.install")), QStringList(3, QStringLiteral("auth_admin")));
    EXPECT_EQ(defaults.value(QStringLiteral("de.talvoren.QVXSupportFiles")), QStringList(3, QStringLiteral("auth_admin_keep")));

    const QString dtd = QStringLiteral("/usr/share/polkit-1/policyconfig-1.dtd");
    // The validation runs only where polkit's DTD is installed; once it is there, a missing
    // xmllint fails the test.
    if (QFileInfo::exists(dtd)) {
        QProcess lint;
        lint.setProcessChannelMode(QProcess::MergedChannels);
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, policy});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAll().toStdString();
    }
}

TEST_F(InstalledHelpersTest, TheInstallerFolderHoldsEveryItemsCopyAndPrepareFolders)
{
    qputenv("PARLOVO_ROOT", QFile::encodeName(tree.path()));
    EXPECT_EQ(statOf(QStringLiteral(INSTALLER_DIR "/prepare-folders")).st_mode, S_IFREG | 0755);
    for (const QVXFirstRunInstallerItem &item : QVXFirstRunInstallerItems::table()) {
        // Only plain files have contents to compare; items of other kinds are covered by checkAll
        // further down.
        if (item.kind != QVXFirstRunInstallerItem::Kind::File)
            continue;
        QFile copy(item.copyPath());
        QFile original(item.path());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly)) << qPrintable(item.path());
        // Comparing inside EXPECT_TRUE makes a mismatch report the item's name and not the bytes
        // of both files.
        EXPECT_TRUE(copy.readAll() == original.readAll()) << qPrintable(item.name);
    }
    const std::optional<Accounts::Account> nobody = Accounts::named(QStringLiteral("nobody"));
    // The skip leaves the test at this point, so neither the item checks nor the prepare-folders
    // run below happen without root, the nobody account and the settings group.
    if (!nobody || !Accounts::canBecome(*nobody) || !::getgrnam(PARLOVO_SETTINGS_GROUP))
        GTEST_SKIP() << "the items belong to root:" PARLOVO_SETTINGS_GROUP " only where root of the system installs them";
    for (const QVXFirstRunInstallerItemCheck &check : QVXFirstRunInstallerItems::checkAll())
        EXPECT_TRUE(check.isRight()) << qPrintable(check.reason);

    // prepare-folders makes the folders again, in the tree it lies in.
    for (const QString &folder : {Paths::sharedFaxFolder(), Paths::hostDefaultsFolder(), Paths::faxResumeStoreFolder()})
        ASSERT_TRUE(QDir(folder).removeRecursively());
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QVXFirstRunInstallerItems::prepareFoldersPath(), {});
    ASSERT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0);
    // The same checks passed before the three folders were removed, so a failure here points at
    // what the script made.
    for (const QVXFirstRunInstallerItemCheck &check : QVXFirstRunInstallerItems::checkAll())
        EXPECT_TRUE(check.isRight()) << qPrintable(check.reason);
}

TEST_F(InstalledHelpersTest, TheDesktopAcceptsMenolinsEntry)
{
    const QString entry = installed(QStringLiteral(APPLICATIONS_DIR "/de.wexmure.Menolin.desktop"));
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0);
    // desktop-file-validate can print warnings and still exit with 0, so empty output is required
    // as well.
    EXPECT_TRUE(validate.readAll().trimmed().isEmpty());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The newlines on both sides make this match a whole line. Without the last one, the
    // "--immediate" line would satisfy this check too, and a missing plain Exec line would go
    // unnoticed.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=" HELPERS_DIR "/Menolin\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=" HELPERS_DIR "/Menolin --immediate\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Name[de]=Sofort mit parlovo wählen")));
}

} // namespace
