/*
 * Turns argv into StartOptions or into an exit code for the caller to end with. A
 * QCommandLineParser gets help, version, per-user and host options, and the toolkit's own options
 * are registered hidden so that they parse without showing in help. Help and version print on
 * standard output and give 0. A parse error, a stray positional argument, an unusable host or
 * --user together with --host prints one line on standard error and gives 2. Otherwise the options
 * are filled and nullopt tells the caller to go on.
 */
#include "app/CommandLine.h"

#include "platform/linux/ElfVersion.h"
#include "service/ServiceContract.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

std::optional<int> handleCommandLine(int argc, char* argv[], StartOptions& options)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Messages name the program by the file part of argv[0], for example "/opt/x/bin/admin" gives
    // "admin"; with an empty argv the fixed name stands in.
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("telvara-admin"))).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The administration window of the Telvara collector service: edits its settings in "
        "/var/lib/Kestrane/Telvara/Telvara.ini, starts and stops MainFrm.service and shows its log.\n"
        "With --user, the same for the account's own collector: its settings in "
        "$XDG_DATA_HOME/Kestrane/Telvara (~/.local/share/Kestrane/Telvara) and MainFrm.service in its own "
        "service manager (systemctl --user).\n"
        "With --host, the collector of another machine, over the user's own ssh: that machine needs the "
        "package telvara (its telvara-bridge) and systemd-stdio-bridge."));
    // Without this, "-platform" would be read as the single-letter flags p, l, a and so on, and
    // the hidden "platform" option below would never match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // -platform, as Qt takes it
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption user(QLatin1String(ServiceContract::PerUserOption),
                                  QStringLiteral("Per-user mode: the account's own settings and service."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(user);
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Administer the collector of another machine over SSH."),
                                  QStringLiteral("[user@]server[:port]"));
    parser.addOption(host);
    // Qt's own options, taken by the toolkit.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowtitle", "qwindowicon", "style", "stylesheet", "session", "display", "geometry"}) {
        // These take a value, so in "-style Fusion" the word "Fusion" is consumed here and does
        // not become a positional argument that the check further down would refuse.
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        // These are plain flags without a value.
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() neither prints nor exits, so help, version and errors are handled below with this
    // function's own exit codes.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", qPrintable(program), qPrintable(parser.errorText()),
                     qPrintable(program));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without a QCoreApplication, Qt's help text uses the "<executable_name>" placeholder,
        // which is replaced here by the name worked out above.
        std::printf("%s", qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), program)));
        return 0;
    }
    if (parser.isSet(version)) {
        // The version is read from the running executable's ELF data through /proc/self/exe, not
        // from a compiled-in string.
        std::printf("%s %s\n", qPrintable(program), qPrintable(readElfVersionText(QStringLiteral("/proc/self/exe"))));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: unexpected argument '%s' (see %s --help)\n", qPrintable(program),
                     qPrintable(parser.positionalArguments().first()), qPrintable(program));
        return 2;
    }
    // This is set before the host is checked so that the conflict test below can see it.
    options.perUser = parser.isSet(user);
    if (parser.isSet(host)) {
        QString why;
        options.hostText = parser.value(host);
        // On failure parseSshTarget returns an empty optional and puts the reason into why, which
        // is printed as the whole message.
        options.host = parseSshTarget(options.hostText, &why);
        if (!options.host) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(why));
            return 2;
        }
        // The conflict is only checked after the host has parsed, so a bad host reports its own
        // reason first.
        if (options.perUser) {
            std::fprintf(stderr, "%s: --user and --host cannot be used together\n", qPrintable(program));
            return 2;
        }
    }
    // No exit code: start-up continues with the filled options.
    return std::nullopt;
}
