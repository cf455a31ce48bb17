#pragma once

#include "app/kit/views/VTRLPopover.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class VTRLDuplicatesGroupsFilterViewControllerDelegate;

// The content of the duplicate files pane's filter popover: a minimum size in megabytes
// and the kinds of files shown (audio, video, images, documents, other), turned into one
// predicate over VTRLDuplicatesGroup objects. The choices live as long as the pane; nothing
// is stored.
//
// The view is made the first time the popover shows it; making it resets the choices and
// tells the delegate. Before that, a minimum of 0 and no kinds filter as the defaults do,
// and reset() changes the values alone. Main thread only.
class VTRLDuplicatesGroupsFilterViewController : public QObject, public VTRLPopover::ContentViewController
{
    Q_OBJECT

public:
    using Predicate = std::function<bool(const QVariant& group)>;

    // The kinds' tags, ORed into typeIdentifiers(). No kind and every kind both keep every
    // group whose type is data.
    enum Kind : int
    {
        Audio = 1,
        Video = 2,
        Image = 4,
        Text = 8,
        Other = 16,
        AllKinds = 31,
    };
    // The largest minimum, in megabytes: shifted into bytes it still fits in 63 bits.
    static constexpr quint64 kMaximumMinSize = (quint64(1) << 43) - 1;

    explicit VTRLDuplicatesGroupsFilterViewController(QObject* parent = nullptr);
    ~VTRLDuplicatesGroupsFilterViewController() override;

    QString nibName() const { return QStringLiteral("DuplicatesGroupsFilterView"); }
    // Null until the popover first shows it.
    QWidget* view() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }

    // Held weakly: the delegate must be a QObject deriving from the delegate class.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    QObject* delegate() const { return m_delegate; }

    quint64 minSize() const { return m_minSize; }
    int typeIdentifiers() const { return m_typeIdentifiers; }

    // ---- Actions ------------------------------------------------------------------------
    // The size field's whole number of megabytes (at most kMaximumMinSize).
    void changeMinSize();
    // The tags of the boxes that are on.
    void changeTypes();
    // No minimum, every kind, every box on (once the view is made); tells the delegate.
    void reset();

    // The predicate of the current choices.
    Predicate filter() const;
    // The predicate of these choices: the group is at least minSize megabytes (none for 0)
    // and of one of the chosen kinds.
    static Predicate filter(quint64 minSize, int typeIdentifiers);

    // ---- Outlets (null until the view is made) ------------------------------------------
    QLabel* sizeLabel() const { return m_sizeLabel; }
    QLineEdit* sizeTextField() const { return m_sizeTextField; }
    QLabel* typesLabel() const { return m_typesLabel; }
    QCheckBox* audioCheckBox() const { return m_audioCheckBox; }
    QCheckBox* videoCheckBox() const { return m_videoCheckBox; }
    QCheckBox* imageCheckBox() const { return m_imageCheckBox; }
    QCheckBox* textCheckBox() const { return m_textCheckBox; }
    QCheckBox* otherCheckBox() const { return m_otherCheckBox; }

    // ---- VTRLPopover::ContentViewController -----------------------------------------------
    QWidget* popoverContentView() override;

private:
    QWidget* buildView();
    void awakeFromNib();
    void tellDelegate();

    QPointer<QObject> m_delegate;
    QPointer<QWidget> m_view;
    QLabel* m_sizeLabel = nullptr;
    QLineEdit* m_sizeTextField = nullptr;
    QLabel* m_typesLabel = nullptr;
    QCheckBox* m_audioCheckBox = nullptr;
    QCheckBox* m_videoCheckBox = nullptr;
    QCheckBox* m_textCheckBox = nullptr;
    QCheckBox* m_imageCheckBox = nullptr;
    QCheckBox* m_otherCheckBox = nullptr;
    quint64 m_minSize = 0;
    int m_typeIdentifiers = 0;
};
