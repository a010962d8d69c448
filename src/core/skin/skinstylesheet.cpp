#include "core/skin/skinstylesheet.h"

#include "core/util/safefilename.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace skin {

namespace {

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression token(QStringLiteral("@IMG@([^@]+)@"));
    return token;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The framework replaces "\" and up to six hex digits by the character they
// name before its scanner sees the text, so an escape may become a brace, a
// quote or part of a name. Done here the same way, quirks included: seven
// digits are looked at, six used, and a value past 0xFFFF is left alone; the
// character an escape becomes is never read again as the start of one. Built
// into a new string in one pass: replacing in place moves the rest of the
// text for every escape.
QString replaceHexEscapes(const QString &input)
{
    QString output;
    output.reserve(input.size());
    const qsizetype size = input.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = input.at(i);
        ++i;
        if (c != QLatin1Char('\\')) {
            output += c;
            continue;
        }
        const qsizetype hexStart = i;
        int hexCount = 0;
        while (i < size && input.at(i).unicode() < 128 && isHexDigit(input.at(i)) && hexCount < 7) {
            ++hexCount;
            ++i;
        }
        hexCount = qMin(hexCount, 6);
        bool ok = false;
        const ushort code = hexCount > 0 ? QStringView(input).mid(hexStart, hexCount).toUShort(&ok, 16) : 0;
        if (ok) {
            output += QChar(code);
            i = hexStart + hexCount;
        } else {
            // No escape the framework reads: the backslash stays and what
            // follows it is read as text.
            output += c;
            i = hexStart;
        }
    }
    return output;
}

bool isLineEnd(char16_t c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

// Where the string that opens at i ends, as the framework's scanner reads it:
// behind its closing quote, or (closed false) just before a line end, a zero
// or an escape it cannot read.
qsizetype stringEnd(const QString &s, qsizetype i, bool *closed)
{
    const char16_t quote = s.at(i).unicode();
    qsizetype j = i + 1;
    *closed = false;
    while (j < s.size()) {
        const char16_t c = s.at(j).unicode();
        if (c == quote) {
            *closed = true;
            return j + 1;
        }
        if (c == 0 || isLineEnd(c))
            return j;
        if (c == '\\') {
            if (j + 1 >= s.size())
                return j;
            const char16_t e = s.at(j + 1).unicode();
            if (e == 0 || (e >= '0' && e <= '9') || (e >= 'a' && e <= 'f'))
                return j;
            j += (e == '\r' && j + 2 < s.size() && s.at(j + 2) == QLatin1Char('\n')) ? 3 : 2;
            continue;
        }
        ++j;
    }
    return j;
}

// Where the comment that opens at i ends: behind "*/", or where the
// framework stops looking, one character before the end of the text.
qsizetype commentEnd(const QString &s, qsizetype i)
{
    qsizetype p = i + 2;
    while (p < s.size() - 1) {
        if (s.at(p) == QLatin1Char('*') && s.at(p + 1) == QLatin1Char('/'))
            return p + 2;
        ++p;
    }
    return p;
}

// A piece of the sheet up to the next brace or semicolon outside strings
// and comments, comments made blanks.
struct Piece
{
    QString text;
    QChar end; // '{', '}', ';', or null at the end of the sheet
    bool plain = true; // no escape, no string without its end, no control character
};

Piece readPiece(const QString &s, qsizetype &i)
{
    Piece piece;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '"' || u == '\'') {
            bool closed = false;
            const qsizetype end = stringEnd(s, i, &closed);
            const QStringView string = QStringView(s).mid(i, end - i);
            piece.plain = piece.plain && closed
                && std::none_of(string.begin(), string.end(), [](QChar q) {
                       return q == QLatin1Char('\\') || q.unicode() < 0x20 || q.unicode() == 0x7f;
                   });
            piece.text += string;
            i = end;
            continue;
        }
        if (u == '/' && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')) {
            i = commentEnd(s, i);
            piece.text += QLatin1Char(' ');
            continue;
        }
        ++i;
        if (u == '{' || u == '}' || u == ';') {
            piece.end = c;
            return piece;
        }
        if (u == '\\' || u == 0x7f || (u < 0x20 && u != '\t' && !isLineEnd(u)))
            piece.plain = false;
        piece.text += c;
    }
    return piece;
}

// Skips a block whose "{" was read, nested blocks included.
void skipBlock(const QString &s, qsizetype &i)
{
    int depth = 1;
    while (depth > 0 && i < s.size()) {
        const Piece piece = readPiece(s, i);
        if (piece.end == QLatin1Char('{'))
            ++depth;
        else if (piece.end == QLatin1Char('}'))
            --depth;
    }
}

// A reader of the plain forms: what the framework's scanner reads as one
// token and its parser as the same thing wherever it stands.
class Plain
{
public:
    explicit Plain(QStringView text) : t(text) { }

    bool atEnd() const { return i >= t.size(); }
    QChar peek(qsizetype ahead = 0) const { return i + ahead < t.size() ? t.at(i + ahead) : QChar(); }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++i;
        return true;
    }
    bool blanks()
    {
        const qsizetype from = i;
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t') || isLineEnd(peek().unicode())))
            ++i;
        return i > from;
    }
    static bool nameStart(QChar c)
    {
        const char16_t u = c.unicode();
        return u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 256;
    }
    static bool nameChar(QChar c)
    {
        const char16_t u = c.unicode();
        return nameStart(c) || u == '-' || (u >= '0' && u <= '9');
    }
    // An identifier: an optional "-", then a letter, "_" or a character past
    // 255 (the framework's scanner takes no Latin-1 letters), then more.
    bool ident(QString *name = nullptr)
    {
        const qsizetype from = i;
        if (peek() == QLatin1Char('-'))
            ++i;
        if (!nameStart(peek())) {
            i = from;
            return false;
        }
        while (nameChar(peek()))
            ++i;
        if (name)
            *name = t.mid(from, i - from).toString();
        return true;
    }
    bool names()
    {
        const qsizetype from = i;
        while (nameChar(peek()))
            ++i;
        return i > from;
    }
    // A string with its closing quote, without "@" (an image token is never
    // split by a quote).
    bool string()
    {
        const QChar quote = peek();
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return false;
        qsizetype j = i + 1;
        while (j < t.size() && t.at(j) != quote) {
            if (t.at(j) == QLatin1Char('@') || isLineEnd(t.at(j).unicode()))
                return false;
            ++j;
        }
        if (j >= t.size())
            return false;
        i = j + 1;
        return true;
    }
    // A number with an optional unit or percent sign.
    bool number()
    {
        const qsizetype from = i;
        while (peek().isDigit() && peek().unicode() < 128)
            ++i;
        if (peek() == QLatin1Char('.') && peek(1).unicode() >= '0' && peek(1).unicode() <= '9') {
            ++i;
            while (peek().unicode() >= '0' && peek().unicode() <= '9')
                ++i;
        }
        if (i == from)
            return false;
        if (!take(QLatin1Char('%')))
            ident();
        return true;
    }
    // "@IMG@name@" with a name that may be cached.
    bool image()
    {
        if (!t.mid(i).startsWith(QLatin1String("@IMG@")))
            return false;
        const qsizetype end = t.indexOf(QLatin1Char('@'), i + 5);
        if (end < 0 || !isCacheableName(t.mid(i + 5, end - i - 5).toString()))
            return false;
        i = end + 1;
        return true;
    }

    QStringView t;
    qsizetype i = 0;
};

// A value: identifiers, numbers, colours, strings, image tokens, functions
// other than url() with their arguments, "," "/" "+" "-" and "!important".
// A ":" only inside a function's parentheses, as gradients have it.
bool isPlainValue(QStringView value)
{
    Plain p(value);
    int parens = 0;
    bool any = false;
    while (true) {
        p.blanks();
        if (p.atEnd())
            break;
        any = true;
        const QChar c = p.peek();
        if (p.string() || p.number() || p.image())
            continue;
        if (c == QLatin1Char('#')) {
            ++p.i;
            if (!p.names())
                return false;
            continue;
        }
        QString name;
        if (p.ident(&name)) {
            if (p.take(QLatin1Char('('))) {
                if (name.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0)
                    return false;
                ++parens;
            }
            continue;
        }
        if (c == QLatin1Char(')') && parens > 0) {
            --parens;
            ++p.i;
        } else if (c == QLatin1Char(':') && parens > 0) {
            ++p.i;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('-')
                   || c == QLatin1Char('!')) {
            ++p.i;
        } else {
            return false;
        }
    }
    return any && parens == 0;
}

// A selector list in the plain forms: type names or "*", "#id", ".class",
// "[name]" or "[name=value]" ("=", "~=", "|="), ":state", "::part", ":!state",
// joined by blanks, ">" or "+", separated by commas.
bool isPlainSelector(QStringView selector)
{
    Plain p(selector);
    p.blanks();
    bool wantPart = true; // at the start, behind a comma or a combinator
    bool sawPart = false;
    while (!p.atEnd()) {
        const QChar c = p.peek();
        if (p.ident() || p.take(QLatin1Char('*'))) {
            if (!wantPart && sawPart)
                return false; // two type names in one compound
            wantPart = false;
            sawPart = true;
        } else if (p.take(QLatin1Char('#'))) {
            if (!p.names())
                return false;
            wantPart = false;
            sawPart = true;
        } else if (p.take(QLatin1Char('.'))) {
            if (!p.ident())
                return false;
            wantPart = false;
            sawPart = true;
        } else if (p.take(QLatin1Char('['))) {
            p.blanks();
            if (!p.ident())
                return false;
            p.blanks();
            if (p.take(QLatin1Char('~')) || p.take(QLatin1Char('|'))) {
                if (!p.take(QLatin1Char('=')))
                    return false;
            } else if (!p.take(QLatin1Char('='))) {
                if (!p.take(QLatin1Char(']')))
                    return false;
                wantPart = false;
                sawPart = true;
                continue;
            }
            p.blanks();
            if (!p.ident() && !p.string())
                return false;
            p.blanks();
            if (!p.take(QLatin1Char(']')))
                return false;
            wantPart = false;
            sawPart = true;
        } else if (p.take(QLatin1Char(':'))) {
            p.take(QLatin1Char(':'));
            p.take(QLatin1Char('!'));
            if (!p.ident())
                return false;
            wantPart = false;
            sawPart = true;
        } else if (p.blanks() || c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char(',')) {
            if (wantPart)
                return false;
            p.blanks();
            if (p.take(QLatin1Char('>')) || p.take(QLatin1Char('+')) || p.take(QLatin1Char(','))) {
                p.blanks();
                wantPart = true;
                sawPart = false;
            } else if (!p.atEnd()) {
                sawPart = false; // a descendant: a new compound follows
            }
        } else {
            return false;
        }
    }
    return sawPart && !wantPart;
}

// A declaration as "property: value".
struct Declaration
{
    QString property;
    QString value;
};

// Whether a declaration ("name: value", trimmed) only changes the look; its
// property and value go to parsed.
bool isLookOnly(const QString &declaration, Declaration *parsed)
{
    if (declaration.contains(QLatin1String("url("), Qt::CaseInsensitive))
        return false;
    Plain p(declaration);
    QString property;
    if (!p.ident(&property))
        return false;
    p.blanks();
    if (!p.take(QLatin1Char(':')))
        return false;
    const QString value = declaration.mid(p.i).trimmed();
    if (!isPlainValue(value))
        return false;
    *parsed = {property, value};
    if (!property.startsWith(QLatin1String("qproperty"), Qt::CaseInsensitive))
        return true;
    if (!property.startsWith(QLatin1String("qproperty-"), Qt::CaseInsensitive))
        return false;
    const QString name = property.mid(10);
    static const QRegularExpression image(QStringLiteral("^@IMG@[^@]+@$"));
    static const QRegularExpression size(QStringLiteral("^\\d+(px)?(\\s+\\d+(px)?)?$"));
    // No pixmap: the window shows no picture in a label, and one there
    // takes the place of the label's words.
    if (name == QLatin1String("icon"))
        return image.match(value).hasMatch();
    if (name.endsWith(QLatin1String("Size")))
        return size.match(value).hasMatch();
    return false;
}

using KeepDeclaration = std::function<bool(const Declaration &)>;

// The sheet with what only changes the look and keep also takes.
QString filterSheet(const QString &text, const std::function<void(const QString &)> &dropped, const KeepDeclaration &keep)
{
    const QString s = replaceHexEscapes(text);
    const auto drop = [&dropped](const QString &what) {
        if (dropped && !what.isEmpty())
            dropped(what);
    };
    QString result;
    qsizetype i = 0;
    while (i < s.size()) {
        const Piece prelude = readPiece(s, i);
        const QString selector = prelude.text.trimmed();
        if (prelude.end.isNull() && selector.isEmpty()) {
            result += prelude.text;
            break;
        }
        if (prelude.end != QLatin1Char('{')) {
            // Text outside a rule, as an at-rule ends it with ";": the
            // framework reads a widget's sheet that it cannot parse as
            // declarations of "*", so nothing of it stays.
            drop(selector);
            continue;
        }
        if (!prelude.plain || !isPlainSelector(selector)) {
            skipBlock(s, i);
            drop(selector + QLatin1String(" {...}"));
            continue;
        }
        result += prelude.text;
        result += QLatin1Char('{');
        while (true) {
            const Piece declaration = readPiece(s, i);
            const QString trimmed = declaration.text.trimmed();
            if (declaration.end == QLatin1Char('{')) {
                // A block inside a rule: it and what led to it go.
                skipBlock(s, i);
                drop(trimmed + QLatin1String(" {...}"));
                continue;
            }
            Declaration parsed;
            const bool keepIt = trimmed.isEmpty()
                || (declaration.plain && isLookOnly(trimmed, &parsed) && (!keep || keep(parsed)));
            if (keepIt)
                result += declaration.text;
            else
                drop(trimmed);
            if (declaration.end == QLatin1Char(';')) {
                // A dropped declaration goes with its semicolon.
                if (keepIt)
                    result += QLatin1Char(';');
                continue;
            }
            // "}", or the end of the sheet, which closes the rule.
            result += QLatin1Char('}');
            break;
        }
    }
    return result;
}

// Whether property sets a size: a limit, the size of the contents, or a
// size property of the widget.
bool isSizeProperty(const QString &property)
{
    for (const char *name : {"max-width", "max-height", "width", "height"}) {
        if (property.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return property.startsWith(QLatin1String("qproperty-"), Qt::CaseInsensitive) && property.endsWith(QLatin1String("Size"));
}

} // namespace

QString lookOnly(const QString &text, const std::function<void(const QString &)> &dropped)
{
    return filterSheet(text, dropped, {});
}

QString withoutImages(const QString &text, const std::function<bool(const QString &)> &refused,
                      const std::function<void(const QString &)> &dropped)
{
    return filterSheet(text, dropped, [&refused](const Declaration &declaration) {
        QRegularExpressionMatchIterator it = tokenPattern().globalMatch(declaration.value);
        while (it.hasNext()) {
            if (refused(it.next().captured(1)))
                return false;
        }
        return true;
    });
}

QString withoutSizes(const QString &text, const std::function<void(const QString &)> &dropped)
{
    return withSizes(text, {}, dropped);
}

QString withSizes(const QString &text, const std::function<bool(int)> &keep,
                     const std::function<void(const QString &)> &dropped)
{
    int index = 0;
    return filterSheet(text, dropped, [&keep, &index](const Declaration &declaration) {
        if (!isSizeProperty(declaration.property))
            return true;
        return keep && keep(index++);
    });
}

QString imageFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("skin"));
}

QString styleSheetUrl(const QString &base, const QString &server)
{
    return QStringLiteral("%1/css/%2.css").arg(base, server);
}

QString imageUrl(const QString &base, const QString &name)
{
    // The name is one path segment: "#", "?" or "%" in it would otherwise
    // end the path or be read as an escape, and another file be asked for.
    return QStringLiteral("%1/css/%2").arg(base, QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QString styleSheetText(const QByteArray &body)
{
    const qsizetype end = body.indexOf('\0');
    return QString::fromLatin1(end < 0 ? body : body.left(end));
}

QStringList imageNames(const QString &text, const std::function<void(const QString &)> &found)
{
    QStringList names;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (found)
            found(name);
        names << name;
    }
    names.removeDuplicates();
    return names;
}

bool isCacheableName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QLatin1String("..")))
        return false;
    // A name that the safe form would change is not the file the style sheet
    // will point to, and may not be a file at all.
    return safeFileName(name) == name;
}

QString takeNextImage(QStringList &names)
{
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (isCacheableName(name))
            return name;
    }
    return QString();
}

QString rewriteImages(const QString &text, const QString &cacheFolder)
{
    // Built piece by piece, not with a replacement pattern: the folder may
    // hold what a pattern would read as a back-reference. Quoted, so that a
    // blank or a parenthesis in a name stays part of it.
    const QString folder = QDir::fromNativeSeparators(cacheFolder);
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (!isCacheableName(name))
            continue;
        result += QStringView(text).mid(done, match.capturedStart() - done);
        result += QLatin1String("url(\"") + folder + QLatin1Char('/') + name + QLatin1String("\")");
        done = match.capturedEnd();
    }
    result += QStringView(text).mid(done);
    return result;
}

} // namespace skin
