/*
 * Turns the text of a metadata query into a tree of tests and runs that tree against items.
 * MetadataPredicate::parse() hands the text to a recursive-descent Parser, whose methods share one
 * read position and keep the first error; each comparison becomes a leaf with an attribute, an
 * operator and a typed value, and "&&" and "||" become inner nodes. evaluate() then walks the tree
 * from the root, asking the item for an attribute only when a leaf is reached.
 */
#include "platform/query/MetadataPredicate.h"

#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataItem.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <variant>
#include <vector>

namespace platform {

namespace {

// Parentheses nest at most this deep: the parser recurses once per level.
constexpr int kMaxNesting = 200;
// A query longer than this is not one a caller builds.
constexpr qsizetype kMaxQueryLength = 64 * 1024;

enum class Op
{
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual
};

// Decomposes the text so that an accent becomes a character of its own, drops those marks and
// composes the rest again: "é" becomes "e" plus U+0301, then "e". Letters without a decomposition,
// such as "ø", stay as they are.
QString stripDiacritics(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A quoted value: literal runs separated by wildcards.
struct Pattern
{
    QStringList parts; // split at unescaped stars; one part means no wildcard
    QString literal;   // the value with every star as a plain character, for ordering
    bool ignoreCase = false;
    bool ignoreDiacritics = false;

    Qt::CaseSensitivity cs() const { return ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive; }

    QString prepared(const QString& text) const
    {
        // Text without anything beyond ASCII carries no diacritics to strip.
        return ignoreDiacritics && !isAscii(text) ? stripDiacritics(text) : text;
    }

    // Tests the whole text, not a part of it. For 'a*b*c' the parts are "a", "b" and "c": "axbyc"
    // starts with "a", ends with "c" and holds "b" between them. A lone '*' gives two empty parts
    // and so matches any text, the empty one included.
    bool matches(const QString& rawText) const
    {
        const QString text = prepared(rawText);
        const QStringView view(text);
        if (parts.size() == 1)
            return view.compare(parts.front(), cs()) == 0;
        const QString& prefix = parts.front();
        const QString& suffix = parts.back();
        // Keeps prefix and suffix from sharing characters: 'ab*ba' needs four, so "aba" is refused
        // although it starts with "ab" and ends with "ba".
        if (view.size() < prefix.size() + suffix.size())
            return false;
        if (!view.startsWith(prefix, cs()) || !view.endsWith(suffix, cs()))
            return false;
        // Middle parts, leftmost first, in the room between prefix and suffix.
        qsizetype at = prefix.size();
        const qsizetype limit = view.size() - suffix.size();
        for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
            const QString& part = parts[i];
            if (part.isEmpty())
                continue;
            // The search stops short of the suffix. For 'a*b*b' and "ab" the limit is 1, so the
            // only "b" stays with the suffix and the middle part is not found. Taking the leftmost
            // hit leaves the most room for later parts, so no backtracking is needed.
            const qsizetype found = view.left(limit).indexOf(part, at, cs());
            if (found < 0)
                return false;
            at = found + part.size();
        }
        return true;
    }

    // Orders by the literal, in which a star is an ordinary character; wildcards count only for
    // "==" and "!=". The result is negative, zero or positive, as ordered() against 0 expects.
    int compare(const QString& text) const { return QStringView(prepared(text)).compare(literal, cs()); }
};

using Value = std::variant<Pattern, double, QDateTime>;

template <typename T> bool ordered(Op op, const T& a, const T& b)
{
    switch (op) {
    case Op::Equal:
        return a == b;
    case Op::NotEqual:
        return a != b;
    case Op::Less:
        return a < b;
    case Op::LessEqual:
        return a <= b;
    case Op::Greater:
        return a > b;
    case Op::GreaterEqual:
        return a >= b;
    }
    return false;
}

std::optional<double> asNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

// "2024-01-02T03:04:05Z", "2024-01-02T03:04:05+01:00", "2024-01-02" or the default text
// of a date, "2024-01-02 03:04:05 +0100".
std::optional<QDateTime> parseDate(const QString& raw)
{
    const QString text = raw.trimmed();
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() == 3 && (parts[2].startsWith(u'+') || parts[2].startsWith(u'-')) &&
            parts[2].size() == 5) {
            const QDateTime local =
                QLocale::c().toDateTime(parts[0] + u' ' + parts[1], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            bool okH = false, okM = false;
            const int hours = parts[2].mid(1, 2).toInt(&okH);
            const int minutes = parts[2].mid(3, 2).toInt(&okM);
            if (local.isValid() && okH && okM) {
                // The sign applies to hours and minutes together: "-0130" gives -(3600 + 1800) =
                // -5400 seconds. With "+0100", 03:04:05 becomes 02:04:05 in UTC.
                const int sign = parts[2].startsWith(u'-') ? -1 : 1;
                date = QDateTime(local.date(), local.time(), QTimeZone(sign * (hours * 3600 + minutes * 60)));
            }
        }
    }
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace

// One node of the parsed query. And and Or use the children; Comparison uses the attribute,
// operator and value and has no children. The parser hands nodes out as const pointers, so
// evaluation leaves them unchanged.
struct MetadataPredicate::Node
{
    enum class Kind
    {
        And,
        Or,
        Comparison
    } kind = Kind::Comparison;
    std::vector<std::shared_ptr<const Node>> children;
    QString attribute;
    bool isName = false; // kMDItemFSName: read without a QVariant
    int cost = 0;        // how dear the attributes are to read (FileMetadataItem::attributeCost)
    Op op = Op::Equal;
    Value value;

    // Stops at the first child that settles the answer, so the order of the children decides how
    // many attributes are read. The parser's nesting limit also bounds the recursion here.
    bool evaluate(const MetadataItem& item) const
    {
        switch (kind) {
        case Kind::And:
            for (const auto& child : children) {
                if (!child->evaluate(item))
                    return false;
            }
            return true;
        case Kind::Or:
            for (const auto& child : children) {
                if (child->evaluate(item))
                    return true;
            }
            return false;
        case Kind::Comparison:
            return compare(item);
        }
        return false;
    }

    bool compare(const MetadataItem& item) const
    {
        if (isName) {
            const QString name = item.name();
            return !name.isNull() && compareString(name);
        }
        const QVariant v = item.value(attribute);
        // An item without the attribute fails every comparison, "!=" included: kMDItemFSSize != 0
        // is false for an item that has no size.
        if (!v.isValid() || v.isNull())
            return false;
        switch (v.typeId()) {
        case QMetaType::QStringList: {
            // Several values: "==" wants one to match, "!=" wants none to.
            const QStringList list = v.toStringList();
            if (op == Op::NotEqual) {
                for (const QString& s : list) {
                    if (!compareStringWith(s, Op::NotEqual))
                        return false;
                }
                // An empty list fails "!=" too, in line with a missing attribute.
                return !list.isEmpty();
            }
            for (const QString& s : list) {
                if (compareString(s))
                    return true;
            }
            return false;
        }
        case QMetaType::QString:
            return compareString(v.toString());
        case QMetaType::QDateTime:
            return compareDate(v.toDateTime());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return compareNumber(v.toDouble());
        default:
            return false;
        }
    }

    bool compareString(const QString& s) const { return compareStringWith(s, op); }

    // Compares text with the value as the query wrote it. A pattern is matched or ordered as text;
    // a number or date in the query makes the text be read as one, and text that cannot be read
    // that way fails every operator, "!=" included.
    bool compareStringWith(const QString& s, Op how) const
    {
        if (const Pattern* p = std::get_if<Pattern>(&value)) {
            if (how == Op::Equal)
                return p->matches(s);
            if (how == Op::NotEqual)
                return !p->matches(s);
            return ordered(how, p->compare(s), 0);
        }
        if (const double* d = std::get_if<double>(&value)) {
            const auto n = asNumber(s);
            return n && ordered(how, *n, *d);
        }
        const auto date = parseDate(s);
        return date && ordered(how, *date, std::get<QDateTime>(value));
    }

    // A quoted number counts as a number, so > '100' and > 100 give the same answer. A quoted
    // value with a wildcard has several parts and is not converted, so no operator holds for it.
    bool compareNumber(double n) const
    {
        if (const double* d = std::get_if<double>(&value))
            return ordered(op, n, *d);
        if (const Pattern* p = std::get_if<Pattern>(&value)) {
            const auto wanted = p->parts.size() == 1 ? asNumber(p->literal) : std::nullopt;
            return wanted && ordered(op, n, *wanted);
        }
        return false;
    }

    // Takes a date written with $time.iso or quoted as plain text. A bare number is not read as a
    // date, so every operator fails for it.
    bool compareDate(const QDateTime& date) const
    {
        if (const QDateTime* wanted = std::get_if<QDateTime>(&value))
            return ordered(op, date, *wanted);
        if (const Pattern* p = std::get_if<Pattern>(&value)) {
            const auto wanted = p->parts.size() == 1 ? parseDate(p->literal) : std::nullopt;
            return wanted && ordered(op, date, *wanted);
        }
        return false;
    }
};

namespace {

using Node = MetadataPredicate::Node;

// Each level calls the next tighter one, parseOr(), parseAnd(), then parsePrimary(), so a || b &&
// c reads as a || (b && c). A null pointer or empty optional means failure and is passed up at
// once. The text is held by reference and must outlive the parser.
class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    std::shared_ptr<const Node> parse()
    {
        auto root = parseOr(0);
        if (!root)
            return nullptr;
        skipSpace();
        if (m_at < m_text.size())
            return fail(QStringLiteral("unexpected text"));
        return root;
    }

    QString error() const { return m_error; }
    QStringList attributes() const { return m_attributes; }

private:
    // Keeps only the first message, with the position at that time. The null result lets methods
    // that build nodes return it directly; those that answer an optional return nullopt
    // themselves.
    std::shared_ptr<const Node> fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(message).arg(m_at);
        return nullptr;
    }

    void skipSpace()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }

    bool take(QStringView token)
    {
        skipSpace();
        if (QStringView(m_text).mid(m_at).startsWith(token)) {
            m_at += token.size();
            return true;
        }
        return false;
    }

    // "&&" and "||" have no side effects, so their operands may be tested in any order:
    // the cheap ones (names) first, so that a dear one (a type read from the file) is
    // only looked at for the items the cheap ones leave.
    static std::shared_ptr<const Node> cheapestFirst(std::shared_ptr<Node> node)
    {
        // Stable, so operands of equal cost keep the order of the text. The joined node takes the
        // cost of its dearest child: of children costing 3 and 0 the second is tested first, and
        // the node counts as 3 when an enclosing group is sorted.
        std::stable_sort(node->children.begin(), node->children.end(),
                         [](const auto& a, const auto& b) { return a->cost < b->cost; });
        for (const auto& child : node->children)
            node->cost = std::max(node->cost, child->cost);
        return node;
    }

    using Operand = std::shared_ptr<const Node> (Parser::*)(int depth);

    // Operands joined by one operator ("||" or "&&"); a single operand stands alone.
    std::shared_ptr<const Node> parseJoined(Node::Kind kind, QStringView joiner, Operand operand, int depth)
    {
        auto first = (this->*operand)(depth);
        if (!first || !take(joiner))
            return first;
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->children.push_back(first);
        do {
            auto next = (this->*operand)(depth);
            if (!next)
                return nullptr;
            node->children.push_back(next);
        } while (take(joiner));
        return cheapestFirst(node);
    }

    std::shared_ptr<const Node> parseOr(int depth)
    {
        return parseJoined(Node::Kind::Or, u"||", &Parser::parseAnd, depth);
    }

    std::shared_ptr<const Node> parseAnd(int depth)
    {
        return parseJoined(Node::Kind::And, u"&&", &Parser::parsePrimary, depth);
    }

    std::shared_ptr<const Node> parsePrimary(int depth)
    {
        if (take(u"(")) {
            // Only an opening parenthesis adds a level; a chain of "&&" or "||" is read by a loop
            // and adds none. Counting starts at 0, so 200 nested pairs are accepted and the 201st
            // is refused.
            if (depth >= kMaxNesting)
                return fail(QStringLiteral("parentheses nested too deep"));
            auto inner = parseOr(depth + 1);
            if (!inner)
                return nullptr;
            if (!take(u")"))
                return fail(QStringLiteral("expected \")\""));
            return inner;
        }
        return parseComparison();
    }

    std::shared_ptr<const Node> parseComparison()
    {
        skipSpace();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_'))
            ++m_at;
        // At the end of the text m_at equals start, and testing that first keeps m_text[start]
        // from being read beyond the end. Names are not checked against the known attributes.
        if (m_at == start || m_text[start].isDigit())
            return fail(QStringLiteral("expected an attribute name"));
        auto node = std::make_shared<Node>();
        node->attribute = m_text.mid(start, m_at - start);
        node->isName = node->attribute == QLatin1String(MetadataAttribute::kFSName);
        node->cost = FileMetadataItem::attributeCost(node->attribute);
        if (!m_attributes.contains(node->attribute))
            m_attributes.append(node->attribute);

        // The two-character operators come before "<" and ">", since take() accepts a mere
        // beginning: with "<" first, "<= 5" would be read as "<" and leave "= 5" for the value.
        static const std::pair<const char16_t*, Op> kOps[] = {
            {u"==", Op::Equal},        {u"!=", Op::NotEqual}, {u"<=", Op::LessEqual},
            {u">=", Op::GreaterEqual}, {u"<", Op::Less},      {u">", Op::Greater},
        };
        bool found = false;
        for (const auto& [text, op] : kOps) {
            if (take(text)) {
                node->op = op;
                found = true;
                break;
            }
        }
        if (!found)
            return fail(QStringLiteral("expected a comparison"));

        auto value = parseValue();
        if (!value)
            return nullptr;
        node->value = std::move(*value);
        return node;
    }

    std::optional<Value> parseValue()
    {
        skipSpace();
        if (m_at >= m_text.size()) {
            fail(QStringLiteral("expected a value"));
            return std::nullopt;
        }
        const QChar c = m_text[m_at];
        if (c == u'\'') {
            auto pattern = parseQuoted();
            if (!pattern)
                return std::nullopt;
            return Value(std::move(*pattern));
        }
        if (c == u'$')
            return parseTime();
        return parseNumber();
    }

    // Expects m_at on the opening apostrophe and leaves it after the flags. The text 'a\*b*c'cd
    // gives the parts "a*b" and "c" and the literal "a*b*c", with case and diacritics ignored: an
    // escaped star stays inside its part, a bare one ends it.
    std::optional<Pattern> parseQuoted()
    {
        ++m_at; // the opening apostrophe
        Pattern pattern;
        QString part;
        bool closed = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (c == u'\\') {
                if (m_at >= m_text.size())
                    break;
                // "\\", "\'", "\*", "\?" (and any other escaped character) are themselves.
                const QChar escaped = m_text[m_at++];
                part.append(escaped);
                pattern.literal.append(escaped);
            } else if (c == u'\'') {
                closed = true;
                break;
            } else if (c == u'*') {
                pattern.parts.append(part);
                part.clear();
                pattern.literal.append(c);
            } else {
                part.append(c);
                pattern.literal.append(c);
            }
        }
        if (!closed) {
            fail(QStringLiteral("unterminated text"));
            return std::nullopt;
        }
        // The last run is added even when empty, so there is at least one part and front() and
        // back() are valid in matches(). An empty quoted text gives one empty part, which matches
        // only empty text.
        pattern.parts.append(part);
        while (m_at < m_text.size() && m_text[m_at].isLetter()) {
            const QChar flag = m_text[m_at++];
            if (flag == u'c') {
                pattern.ignoreCase = true;
            } else if (flag == u'd') {
                pattern.ignoreDiacritics = true;
            } else {
                fail(QStringLiteral("unknown flag \"%1\"").arg(flag));
                return std::nullopt;
            }
        }
        // The flags come after the text, so the parts can be stripped only now; matches() strips
        // just the item's side.
        if (pattern.ignoreDiacritics) {
            for (QString& p : pattern.parts)
                p = stripDiacritics(p);
            pattern.literal = stripDiacritics(pattern.literal);
        }
        return pattern;
    }

    std::optional<Value> parseTime()
    {
        if (!take(u"$time.iso")) {
            fail(QStringLiteral("unknown function"));
            return std::nullopt;
        }
        if (!take(u"(")) {
            fail(QStringLiteral("expected \"(\""));
            return std::nullopt;
        }
        skipSpace();
        QString argument;
        if (m_at < m_text.size() && m_text[m_at] == u'\'') {
            auto quoted = parseQuoted();
            if (!quoted)
                return std::nullopt;
            argument = quoted->literal;
        } else {
            const qsizetype close = m_text.indexOf(u')', m_at);
            if (close < 0) {
                fail(QStringLiteral("expected \")\""));
                return std::nullopt;
            }
            argument = m_text.mid(m_at, close - m_at);
            // Stops on the parenthesis, not after it, so that the quoted and the bare form are
            // closed by the same take() below.
            m_at = close;
        }
        if (!take(u")")) {
            fail(QStringLiteral("expected \")\""));
            return std::nullopt;
        }
        const auto date = parseDate(argument);
        if (!date) {
            fail(QStringLiteral("not a date"));
            return std::nullopt;
        }
        return Value(*date);
    }

    std::optional<Value> parseNumber()
    {
        const qsizetype start = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == u'-' || m_text[m_at] == u'+'))
            ++m_at;
        while (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == u'.'))
            ++m_at;
        bool ok = false;
        const double number = m_text.mid(start, m_at - start).toDouble(&ok);
        if (!ok) {
            // Goes back so that the error gives the offset where the value began.
            m_at = start;
            fail(QStringLiteral("expected a value"));
            return std::nullopt;
        }
        return Value(number);
    }

    const QString& m_text;
    qsizetype m_at = 0;
    QString m_error;
    QStringList m_attributes;
};

} // namespace

// Answers a complete predicate or nothing; `error` may be null and is written only on failure. An
// empty text fails, since an attribute name is expected.
std::optional<MetadataPredicate> MetadataPredicate::parse(const QString& text, QString* error)
{
    if (text.size() > kMaxQueryLength) {
        if (error)
            *error = QStringLiteral("query too long");
        return std::nullopt;
    }
    Parser parser(text);
    auto root = parser.parse();
    if (!root) {
        if (error)
            *error = parser.error();
        return std::nullopt;
    }
    MetadataPredicate predicate;
    predicate.m_root = std::move(root);
    predicate.m_attributes = parser.attributes();
    return predicate;
}

bool MetadataPredicate::evaluate(const MetadataItem& item) const
{
    return m_root && m_root->evaluate(item);
}

// Makes a plain value fit between apostrophes, which the caller adds: it's 5* becomes it\'s 5\*.
// The backslash must be escaped as well, or a value ending in one would take the closing
// apostrophe with it. "?" is left alone, as parseQuoted() treats it as an ordinary character.
QString MetadataPredicate::escapeValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == u'\\' || c == u'\'' || c == u'*')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

} // namespace platform
