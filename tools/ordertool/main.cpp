// The order system's side in miniature: tags delivered copies of the program.
//
//   ordertool tag EXE --process ORV --id 12345678 --code AB12CD34 --server 0001
//   ordertool read EXE [--show-code]
//   ordertool order DIR OUT --base-url URL [--block-size BYTES] [--skin] [SIGNING]
//   ordertool error CODE [SHOWN TITLE TEXT] OUT [SIGNING]
//   SIGNING: --sign PRIVATE.pem --order PROCESS/ID/CODE/SERVER [--expires TIME]
//   ordertool keygen PRIVATE.pem PUBLIC.pem
#include "orderbuilder.h"
#include "tagfile.h"

#include "core/order/replysignature.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

namespace {

// Goes to stderr, which keeps stdout for what the read command prints. The 2 is the exit code for
// a malformed command line, so a command can leave with "return usage()".
int usage()
{
    std::fputs("usage:\n"
               "  ordertool tag EXE --process ORV|VEMA|KIND --id ID [--code CODE] --server SERVER\n"
               "  ordertool read EXE [--show-code]\n"
               "  ordertool order DIR OUT --base-url URL [--block-size BYTES] [--skin] [SIGNING]\n"
               "      DIR holds one folder per product; an optional DIR/order.json gives\n"
               "      {\"products\": {NAME: {\"extra\": TEXT, \"files\": {FILE: {\"file_id\": ID, \"desc\": TEXT}}}}}\n"
               "  ordertool error CODE [SHOWN TITLE TEXT] OUT [SIGNING]\n"
               "  ordertool keygen PRIVATE.pem PUBLIC.pem\n"
               "  SIGNING: --sign PRIVATE.pem --order PROCESS/ID/CODE/SERVER [--expires TIME]\n"
               "      appends a signature that a build with ORDER_SIGNING_KEY=PUBLIC.pem requires, bound to\n"
               "      the query of that tag (CODE empty for a tag without one) and valid until TIME\n"
               "      (as 2026-12-31T00:00:00Z; a week from now when not given)\n",
               stderr);
    return 2;
}

// The 1 is the exit code for a command that was understood but could not be carried out, as
// opposed to the 2 of usage().
int fail(const QString &message)
{
    std::fprintf(stderr, "ordertool: %s\n", qUtf8Printable(message));
    return 1;
}

// "--name value" pairs after the positional arguments.
bool parseOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> *options,
                  QString *error)
{
    // A value is taken as it stands, even when it looks like an option: "--id --code X" gives the
    // id "--code" and then stops at X as an unknown option.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!known.contains(arg)) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        // These flags take no value and are stored with an empty one, so callers test them with
        // contains(). A new flag has to be named here as well as in the caller's known list, or it
        // would swallow the next argument.
        if (arg == QLatin1String("--show-code") || arg == QLatin1String("--skin")) {
            options->insert(arg, QString());
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        // The increment steps over the value, so the loop goes on at the next name. A repeated
        // option overwrites the earlier one: the last wins.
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
    // Tests that the option is present, not that it has text, so even an empty --code is refused
    // for VEMA. For the other processes a missing code simply becomes an empty field.
    if (tag.process == QLatin1String("VEMA") && options.contains(QStringLiteral("--code")))
        return fail(QStringLiteral("a VEMA tag carries no access code"));
    // The accepted range is 0x20 to 0x7e, both included: a space and "~" pass, while a tab (0x09),
    // DEL (0x7f) and "é" (0xe9) are refused. Empty fields have nothing to check and pass. This
    // runs before writeTag, so a refused field leaves the program file untouched.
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
    // The masked code keeps its length: AB12CD34 prints as eight asterisks, and a tag without a
    // code still shows an empty field.
    std::printf("process: %s\nid: %s\ncode: %s\nserver: %s\n", qUtf8Printable(tag.process),
                qUtf8Printable(tag.id), qUtf8Printable(code), qUtf8Printable(tag.server));
    return 0;
}

// QSaveFile collects the bytes in a temporary file and puts it in place of path only on commit(),
// so a failure on the way leaves an existing file as it was.
bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so a private key does not lie in a file with wider
    // permissions even for a moment. The empty default skips this step.
    if (permissions && !file.setPermissions(permissions))
        return false;
    // The order matters: commit() runs only after a full write. After a short write the temporary
    // file is dropped.
    return file.write(bytes) == bytes.size() && file.commit();
}

// Filled by takeSigning and used by writeReply. The binding has a meaning only when a key path is
// set.
struct Signing {
    QString privateKeyPath; // empty: the reply goes unsigned
    ReplySignature::Binding binding;
};

// Writes the reply, signed when a private key is given.
int writeReply(const QString &path, const QByteArray &reply, const Signing &signing)
{
    // Without a key these bytes go out unchanged; otherwise sign() puts its result here.
    QByteArray bytes = reply;
    if (!signing.privateKeyPath.isEmpty()) {
        QFile keyFile(signing.privateKeyPath);
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(signing.privateKeyPath));
        QString error;
        // Signing comes before writeFile, so an unusable key leaves the output path untouched.
        if (!ReplySignature::sign(reply, signing.binding, keyFile.readAll(), &bytes, &error))
            return fail(QStringLiteral("%1: %2").arg(signing.privateKeyPath, error));
    }
    if (!writeFile(path, bytes))
        return fail(QStringLiteral("cannot write %1").arg(path));
    return 0;
}

// Takes "--name VALUE" out of the arguments, wherever it stands.
bool takeOption(QStringList *args, const QString &name, QString *value, QString *error)
{
    // A missing option is no error: value stays as it was, and the caller sees the absence by its
    // being empty. Only the first occurrence is taken; a second one stays in the list for the
    // command's own checks to refuse.
    const qsizetype at = args->indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args->size()) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    *value = args->at(at + 1);
    // Name and value go together, so the other arguments close up: "DIR --sign KEY OUT" becomes
    // "DIR OUT".
    args->remove(at, 2);
    return true;
}

// Takes "--sign FILE --order PROCESS/ID/CODE/SERVER [--expires TIME]" out of
// the arguments: a signature is always bound to one order's query and a time.
bool takeSigning(QStringList *args, Signing *signing, QString *error)
{
    QString order, expires;
    // Each call shortens the same list, so a command must run this before it counts its arguments
    // or reads them by position. The first failure ends the chain with its reason in error.
    if (!takeOption(args, QStringLiteral("--sign"), &signing->privateKeyPath, error)
        || !takeOption(args, QStringLiteral("--order"), &order, error)
        || !takeOption(args, QStringLiteral("--expires"), &expires, error))
        return false;
    if (signing->privateKeyPath.isEmpty()) {
        // Refused rather than ignored, so that nobody takes an unsigned reply for a signed one.
        if (!order.isEmpty() || !expires.isEmpty()) {
            *error = QStringLiteral("--order and --expires go only with --sign");
            return false;
        }
        return true;
    }
    // split() keeps empty parts: "VEMA/12345678//0001" gives four fields with an empty third, the
    // code. A missing --order does not give four, and the size is tested first, so the at() calls
    // stay in range.
    const QStringList fields = order.split(QLatin1Char('/'));
    if (fields.size() != 4 || fields.at(0).isEmpty() || fields.at(1).isEmpty() || fields.at(3).isEmpty()) {
        *error = QStringLiteral("--sign needs --order PROCESS/ID/CODE/SERVER (CODE may be empty)");
        return false;
    }
    signing->binding.query = ReplySignature::query(fields.at(0), fields.at(1), fields.at(2), fields.at(3));
    if (expires.isEmpty()) {
        // Taken in UTC, so the moment does not depend on the machine's time zone.
        signing->binding.expires = QDateTime::currentDateTimeUtc().addDays(7);
    } else {
        signing->binding.expires = QDateTime::fromString(expires, Qt::ISODate);
        // A time without a zone parses as local time and would mean another moment on each
        // machine. "2026-12-31T00:00:00" is therefore refused, while the same text with a final Z
        // passes.
        if (!signing->binding.expires.isValid() || signing->binding.expires.timeSpec() == Qt::LocalTime) {
            *error = QStringLiteral("--expires takes a time with its zone, as 2026-12-31T00:00:00Z");
            return false;
        }
    }
    return true;
}

// Takes its own copy of the arguments, because takeSigning removes entries from it.
int orderCommand(QStringList args)
{
    QString error;
    Signing signing;
    if (!takeSigning(&args, &signing, &error))
        return fail(error);
    // Counted after the signing options are gone, so those may stand anywhere, while the command's
    // own options must follow DIR and OUT.
    if (args.size() < 2)
        return usage();
    const QString dir = args.at(0), out = args.at(1);
    QMap<QString, QString> values;
    if (!parseOptions(args.mid(2), {QStringLiteral("--base-url"), QStringLiteral("--block-size"), QStringLiteral("--skin")},
                      &values, &error))
        return fail(error);
    OrderOptions options;
    options.baseUrl = values.value(QStringLiteral("--base-url"));
    if (options.baseUrl.isEmpty())
        return fail(QStringLiteral("--base-url is required"));
    // buildOrderReply puts one slash after the base, so "files//" is cut to "files" and gives
    // "files/Game/setup.exe".
    while (options.baseUrl.endsWith(QLatin1Char('/')))
        options.baseUrl.chop(1);
    if (values.contains(QStringLiteral("--block-size"))) {
        bool ok = false;
        // toInt() clears ok for text that is no number and for one too large for an int. Without
        // the option the default of 1 << 20, or 1048576 bytes, stays.
        options.blockSize = values.value(QStringLiteral("--block-size")).toInt(&ok);
        if (!ok || options.blockSize <= 0)
            return fail(QStringLiteral("--block-size takes a number of bytes above 0"));
    }
    options.skinEnabled = values.contains(QStringLiteral("--skin"));
    // Has to come before buildOrderReply, which looks up the extra texts and file properties that
    // this puts into options.
    if (!readOrderSideFile(dir, &options, &error))
        return fail(error);
    QByteArray reply;
    if (!buildOrderReply(dir, options, &reply, &error))
        return fail(error);
    // The reply is complete in memory by now, so a folder that cannot be read never costs an
    // earlier OUT file.
    return writeReply(out, reply, signing);
}

int errorCommand(QStringList args)
{
    QString error;
    Signing signing;
    if (!takeSigning(&args, &signing, &error))
        return fail(error);
    // Two forms are left once the signing options are out: CODE OUT, or CODE SHOWN TITLE TEXT OUT.
    if (args.size() != 2 && args.size() != 5)
        return usage();
    bool ok = false;
    OrderReply::ErrorAnswer answer;
    answer.code = args.at(0).toLongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("the error code is a number"));
    // The rule holds both ways: 65535 comes only with the five-argument form, and any other code
    // only with the short one.
    if (args.size() == 5) {
        if (answer.code != OrderReply::CustomError)
            return fail(QStringLiteral("a shown code, title and text go only with the code 65535"));
        answer.shownCode = args.at(1).toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("the shown code is a number"));
        answer.title = args.at(2);
        answer.text = args.at(3);
    } else if (answer.code == OrderReply::CustomError) {
        return fail(QStringLiteral("the code 65535 needs a shown code, a title and a text"));
    }
    // OUT is last in both forms, at index 1 or at index 4.
    return writeReply(args.last(), buildErrorReply(answer), signing);
}

int keygenCommand(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    // A signing key is never replaced by accident: every build made for it
    // would refuse the replies signed with the new one.
    for (const QString &path : args) {
        // Both paths are checked before anything is generated or written, so an existing public
        // key file also stops the command before a new private key appears.
        if (QFileInfo::exists(path))
            return fail(QStringLiteral("%1 exists already").arg(path));
    }
    QByteArray privateKey, publicKey;
    QString error;
    if (!ReplySignature::generateKeyPair(&privateKey, &publicKey, &error))
        return fail(error);
    // Only the owner may read or write the private key; the public key below keeps the default
    // permissions.
    if (!writeFile(args.at(0), privateKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot write %1").arg(args.at(0)));
    if (!writeFile(args.at(1), publicKey))
        return fail(QStringLiteral("cannot write %1").arg(args.at(1)));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Each command needs at least one argument after its name, which also keeps args.at(1) in
    // range for tag and read.
    if (args.size() < 2)
        return usage();
    const QString command = args.at(0);
    if (command == QLatin1String("tag"))
        return tagCommand(args.at(1), args.mid(2));
    if (command == QLatin1String("read"))
        return readCommand(args.at(1), args.mid(2));
    // From here on the commands get all the remaining arguments, since they count them or pick
    // options out of them themselves.
    if (command == QLatin1String("order"))
        return orderCommand(args.mid(1));
    if (command == QLatin1String("error"))
        return errorCommand(args.mid(1));
    if (command == QLatin1String("keygen"))
        return keygenCommand(args.mid(1));
    return usage();
}
