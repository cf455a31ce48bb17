#pragma once

#include "core/model/VTRLModelObject.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractScrollArea;
class QMenu;
class SVGData;
class VTRLIcon;
class VTRLRelicEntryViewDelegate;

// The entry list of one column of a relic's block, drawn by the view itself (no widget
// per entry): each entry an icon, a title and, in the application column, an inspect
// button; in the relic-file column a possible relic adds a note under its entry. The view's
// coordinates run downwards from its top, as Qt's do. Main thread only.
class VTRLRelicEntryView : public QWidget
{
    Q_OBJECT

public:
    // The geometry of the list: entries 36 apart from 8 below the top, the icon 32 square
    // 16 from the left, the title 4 right of the icon, the inspect button 24 square 16 from
    // the right edge.
    static constexpr qreal kEntryPitch = 36.0;
    static constexpr qreal kTopInset = 8.0;
    static constexpr qreal kIconX = 16.0;
    static constexpr qreal kIconSide = 32.0;
    static constexpr qreal kTitleGap = 4.0;
    static constexpr qreal kInspectSide = 24.0;
    static constexpr qreal kInspectRightInset = 16.0;
    static constexpr qreal kRequiredWidthExtra = 64.0;
    static constexpr double kFontPoints = 16.0;

    struct Entry
    {
        QString title;
        std::shared_ptr<VTRLIcon> icon; // may be null
        VTRLModelObjectPtr representedObject;
        std::optional<QUrl> url;
    };

    // ---- The layout as pure functions ----------------------------------------------------
    static QRectF iconRect(int index);
    static QRectF rectForEntriesInRange(qreal width, int location, int length);
    static QRectF inspectButtonRect(qreal width, int index);
    // floor((y - 8) / 36) when that is an entry, else -1.
    static int indexOfEntryAtLocation(const QPointF& point, int count);
    // 32 n + 4 (n - 1) + 16, plus the note and 4 below it when there is a note (a height
    // of zero or more); 0 for no entries.
    static qreal requiredHeightFor(int count, std::optional<qreal> noteHeight);
    // Where the title goes for an entry: 4 right of its icon, as large as the text but no
    // wider than the column leaves, centred on the icon.
    static QRectF titleRect(int index, const QSizeF& textSize, qreal width, bool relicFileColumn);

    explicit VTRLRelicEntryView(QWidget* parent = nullptr);
    ~VTRLRelicEntryView() override;

    // Adds an entry and sorts the entries by title (localised, ignoring case).
    void addEntryWithTitle(const QString& title, const std::shared_ptr<VTRLIcon>& icon,
                           const VTRLModelObjectPtr& representedObject, const std::optional<QUrl>& url);
    void removeAllEntries();
    QList<Entry> entries() const { return m_entries; }

    // The relic-file column (the left one): grey titles, no inspect button, a context menu
    // and the possible relic's note.
    bool containsPropertyListFilename() const { return m_containsPropertyListFilename; }
    void setContainsPropertyListFilename(bool contains) { m_containsPropertyListFilename = contains; }

    // Not owned; the container of the block.
    VTRLRelicEntryViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLRelicEntryViewDelegate* delegate) { m_delegate = delegate; }

    // The widest title + 64; 0 without entries.
    qreal requiredWidth() const;
    // The height the entries need at the view's present width.
    qreal requiredHeight() const;

    QRectF rectForEntryAtIndex(int index) const;
    QRectF inspectButtonRectForEntryAtIndex(int index) const;
    int indexOfEntryAtLocation(const QPointF& point) const;

    // The note shown under a possible relic's entry: the localised description with the
    // title filled in; none when the last entry is not a possible relic or this is the
    // application column.
    std::optional<QString> possibleRelicDescription() const;

    // The context menu for a press there: one item revealing the entry's file, only in the
    // relic-file column on an entry with a URL; null elsewhere. The caller owns the menu.
    QMenu* menuForLocation(const QPointF& point);
    // Shows the entry's file in the file manager.
    void reveal(const QUrl& url);

    // Repaints as the enclosing scroll area scrolls, from when the block enters the
    // container until it leaves it.
    void registerNotificationForScrollUpdate();
    void unregisterNotificationForScrollUpdate();
    // The nearest scroll area holding the view; null when none.
    QAbstractScrollArea* clipView() const;

    QFont entryFont() const { return m_font; }
    QColor titleColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void sortEntries();
    qreal noteHeight(const QString& note, qreal width) const;

    QList<Entry> m_entries;
    QFont m_font;
    bool m_containsPropertyListFilename = false;
    VTRLRelicEntryViewDelegate* m_delegate = nullptr;
    std::shared_ptr<SVGData> m_inspectButtonImage;
    std::shared_ptr<SVGData> m_iconPlaceholderImage;
    QMetaObject::Connection m_scrollConnection;
};
