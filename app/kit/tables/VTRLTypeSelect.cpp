/*
 * Extends or restarts the kept text by the clock, then scans the rows at most once around. The
 * text and the last key's time carry over between calls, even when no row matches.
 */
#include "app/kit/tables/VTRLTypeSelect.h"

#include <QGuiApplication>
#include <QStyleHints>

VTRLTypeSelect::VTRLTypeSelect() : m_clock([] { return std::chrono::steady_clock::now(); }) {}

void VTRLTypeSelect::setTimeout(std::optional<std::chrono::milliseconds> timeout)
{
    m_timeout = timeout;
}

std::chrono::milliseconds VTRLTypeSelect::timeout() const
{
    if (m_timeout)
        return *m_timeout;
    return std::chrono::milliseconds(QGuiApplication::styleHints()->keyboardInputInterval());
}

void VTRLTypeSelect::setClock(Clock clock)
{
    // Calling an empty function would throw in type(), so an empty one brings back the steady
    // clock.
    m_clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

std::optional<int> VTRLTypeSelect::type(const QString& typed, int rowCount, int currentRow,
                                        const RowText& rowText)
{
    if (typed.isEmpty())
        return std::nullopt;
    const std::chrono::steady_clock::time_point now = m_clock();
    const bool newSearch = !m_lastKey || now - *m_lastKey > timeout();
    if (newSearch)
        m_text.clear();
    m_text += typed;
    m_lastKey = now;

    // The key is already recorded here; returning also keeps the modulo below from a zero divisor.
    if (rowCount <= 0)
        return std::nullopt;
    const QChar last = m_text.back();
    const bool sameKey = m_text.size() > 1 && m_text.count(last) == m_text.size();
    const QString needle = sameKey ? QString(last) : m_text;
    // With row 2 of 5 current, "ab" typed in time scans 2, 3, 4, 0, 1, while "aa" scans 3, 4, 0,
    // 1, 2, trying the current row last.
    const int start = currentRow < 0 ? 0 : (newSearch || sameKey ? currentRow + 1 : currentRow);
    for (int i = 0; i < rowCount; ++i) {
        const int row = (start + i) % rowCount;
        const std::optional<QString> text = rowText(row);
        if (text && text->startsWith(needle, Qt::CaseInsensitive))
            return row;
    }
    return std::nullopt;
}
