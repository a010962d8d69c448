// The order system's side in miniature: tags delivered copies of the program.
//
//   ordertool tag EXE --process ORV --id 12345678 --code AB12CD34 --server 0001
//   ordertool read EXE [--show-code]
#include "tagfile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage:\n"
               "  ordertool tag EXE --process ORV|VEMA|KIND --id ID [--code CODE] --server SERVER\n"
               "  ordertool read EXE [--show-code]\n",
               stderr);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "ordertool: %s\n", qUtf8Printable(message));
    return 1;
}

// "--name value" pairs after the positional arguments.
bool parseOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> *options,
                  QString *error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!known.contains(arg)) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        if (arg == QLatin1String("--show-code")) {
            options->insert(arg, QString());
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        options->insert(arg, args.at(++i));
    }
    return true;
}

int tagCommand(const QString &exe, const QStringList &args)
{
    QMap<QString, QString> options;
    QString error;
    if (!parseOptions(args, {QStringLiteral("--process"), QStringLiteral("--id"), QStringLiteral("--code"),
                             QStringLiteral("--server")},
                      &options, &error))
        return fail(error);
    OrderTag tag;
    tag.process = options.value(QStringLiteral("--process"));
    tag.id = options.value(QStringLiteral("--id"));
    tag.code = options.value(QStringLiteral("--code"));
    tag.server = options.value(QStringLiteral("--server"));
    if (tag.process.isEmpty())
        return fail(QStringLiteral("--process is required"));
    if (tag.process == QLatin1String("VEMA") && options.contains(QStringLiteral("--code")))
        return fail(QStringLiteral("a VEMA tag carries no access code"));
    for (const QString &field : {tag.process, tag.id, tag.code, tag.server}) {
        for (const QChar c : field) {
            if (c.unicode() > 0x7e || c.unicode() < 0x20)
                return fail(QStringLiteral("tag fields are printable ASCII text"));
        }
    }
    if (!writeTag(exe, tag, &error))
        return fail(error);
    return 0;
}

int readCommand(const QString &exe, const QStringList &args)
{
    QMap<QString, QString> options;
    QString error;
    if (!parseOptions(args, {QStringLiteral("--show-code")}, &options, &error))
        return fail(error);
    OrderTag tag;
    if (!readTag(exe, &tag, &error))
        return fail(error);
    // The code opens the order; show it only when asked.
    const QString code = options.contains(QStringLiteral("--show-code"))
        ? tag.code : QString(tag.code.size(), QLatin1Char('*'));
    std::printf("process: %s\nid: %s\ncode: %s\nserver: %s\n", qUtf8Printable(tag.process),
                qUtf8Printable(tag.id), qUtf8Printable(code), qUtf8Printable(tag.server));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args.at(0);
    if (command == QLatin1String("tag"))
        return tagCommand(args.at(1), args.mid(2));
    if (command == QLatin1String("read"))
        return readCommand(args.at(1), args.mid(2));
    return usage();
}
