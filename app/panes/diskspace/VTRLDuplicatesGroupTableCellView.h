#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QString>
#include <QVariant>

#include <memory>

class RepeatedTitles;
class VTRLDuplicatesGroupStateView;

// A row of the groups list: the group's icon; its title, the name of its first file; under
// it the group's kind, the number of its files and their size; and the state badge at the
// right, which gets the group and is highlighted while the row is selected. Where another
// row of the list shows the same title, the folder of the first file (as "~/…") takes the
// kind's place, so that the user sees which files the row holds.
class VTRLDuplicatesGroupTableCellView : public VTRLTableCellView
{
public:
    static constexpr char kIdentifier[] = "DuplicatesGroupTableCellView";
    static constexpr int kRowHeight = 44;

    // titles: the list's repeated titles (over titleOfGroup); null for a row that is
    // never told apart from others.
    explicit VTRLDuplicatesGroupTableCellView(std::shared_ptr<const RepeatedTitles> titles = nullptr);
    ~VTRLDuplicatesGroupTableCellView() override;

    // The title of a group row: its first file's name; the group's kind for a group
    // without files.
    static QString titleOfGroup(const QVariant& group);
    // The line under it: kind (or folder), number of files and size.
    static QString infoOfGroup(const QVariant& group, const RepeatedTitles* titles);

    VTRLDuplicatesGroupStateView* stateView() const { return m_stateView; }
    VTRLCellViewElement* titleField() const { return m_title; }
    VTRLCellViewElement* infoField() const { return m_info; }

    void setObjectValue(const QVariant& value) override;
    void setBackgroundStyle(BackgroundStyle style) override;
    void layoutElements(const QRectF& bounds) override;

    // The width the cell wants so that every text field shows whole: the cell's width plus,
    // for each field, its natural width for its height less its width now (the largest).
    qreal fittingWidth() const;

private:
    VTRLCellViewElement* m_icon = nullptr;
    VTRLCellViewElement* m_title = nullptr;
    VTRLCellViewElement* m_info = nullptr;
    VTRLDuplicatesGroupStateView* m_stateView = nullptr;
};
