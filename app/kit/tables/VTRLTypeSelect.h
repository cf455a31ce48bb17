#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Type select without a view: keys typed in quick succession make one text, which picks
// the first row whose own text starts with it (case-insensitively), searching from the
// row after the current one and wrapping. A new text, and one key typed again ("aaa"
// steps through the rows starting with "a"), search from the row after the current one;
// a longer text searches from the current row on, so it stays put while it still matches.
class VTRLTypeSelect
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A row's text to match, or nothing for a row that may not be selected.
    using RowText = std::function<std::optional<QString>(int row)>;

    VTRLTypeSelect();

    // How long after a key the next one still adds to the text; without a time of its
    // own, Qt's keyboard input interval (read as each key arrives).
    void setTimeout(std::optional<std::chrono::milliseconds> timeout);
    std::chrono::milliseconds timeout() const;
    // Where the time comes from; the steady clock unless set (tests step a clock of theirs).
    void setClock(Clock clock);

    // Takes typed text (empty text is ignored) and answers the row it picks among
    // rowCount rows, or nothing; currentRow is -1 without a current row.
    std::optional<int> type(const QString& typed, int rowCount, int currentRow, const RowText& rowText);

    // The text typed so far.
    QString text() const { return m_text; }

private:
    std::optional<std::chrono::milliseconds> m_timeout;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_lastKey;
    QString m_text;
};
