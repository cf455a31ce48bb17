#pragma once

#include "app/kit/views/VTRLQuickLookPreviewItem.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class QPlainTextEdit;

// The application's one preview window, a tool window that shows the current item of its
// data source: an image scaled to fit, the start of a text file, or else the item's
// icon, name, kind and size (a folder's size counted off the main thread and shown when
// known). Key presses go to its delegate first (a table moves its selection); Escape
// closes it. When made key it asks the widgets from the focus widget up for the first
// that accepts control (VTRLPreviewPanelController). Main thread only.
class VTRLPreviewPanel : public QWidget
{
    Q_OBJECT

public:
    // The most of a text file shown.
    static constexpr qint64 kMaxTextBytes = 64 * 1024;

    enum class PreviewKind
    {
        None,
        Image,
        Text,
        Information,
    };
    Q_ENUM(PreviewKind)

    // The panel, made on first use; it lives until resetSharedPreviewPanel() or the end
    // of the application's event loop.
    static VTRLPreviewPanel* sharedPreviewPanel();
    // The panel when it has been made; null otherwise.
    static VTRLPreviewPanel* existingSharedPreviewPanel();
    // Destroys the panel (tests start afresh).
    static void resetSharedPreviewPanel();

    ~VTRLPreviewPanel() override;

    // Hands control to the first widget from the responder (the focus widget of the
    // active window when none) up that accepts it, places the panel beside the current
    // item's source frame, shows it, raises it and makes it the active window.
    void makeKeyAndOrderFront(QWidget* firstResponder = nullptr);
    // Asks the data source for its items again and shows the current one.
    void reloadData();

    int currentPreviewItemIndex() const { return m_currentIndex; }
    // Shows the item at the index (clamped to the items).
    void setCurrentPreviewItemIndex(int index);

    // A VTRLPreviewPanelDataSource and a VTRLPreviewPanelDelegate (QObjects), held weakly.
    QObject* dataSource() const { return m_dataSource; }
    void setDataSource(QObject* dataSource);
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    // The widget that controls the panel; null for none.
    QObject* currentController() const { return m_controller; }
    // An object going away: it no longer controls, feeds or handles the panel.
    void forgetController(QObject* object);

    // What is shown, for the tests and the screenshots.
    PreviewKind previewKind() const { return m_kind; }
    std::shared_ptr<VTRLQuickLookPreviewItem> currentPreviewItem() const { return m_item; }
    QImage shownImage() const { return m_image; }
    QString shownText() const;
    QString shownName() const { return m_name; }
    QString shownKind() const { return m_kindText; }
    // The size text; empty while a folder is still being counted.
    QString shownSize() const { return m_sizeText; }

signals:
    // The shown item or what is known about it changed.
    void previewChanged();

protected:
    explicit VTRLPreviewPanel(QWidget* parent = nullptr);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showCurrentItem();
    void showItem(const std::shared_ptr<VTRLQuickLookPreviewItem>& item);
    void showInformation(const QUrl& url, bool folder);
    void countFolder(const QUrl& url);
    void placeBesideSourceFrame();
    void endControl();

    QPointer<QObject> m_dataSource;
    QPointer<QObject> m_delegate;
    QPointer<QObject> m_controller;
    int m_currentIndex = 0;
    PreviewKind m_kind = PreviewKind::None;
    std::shared_ptr<VTRLQuickLookPreviewItem> m_item;
    QImage m_image;
    QImage m_icon;
    QString m_name;
    QString m_kindText;
    QString m_sizeText;
    QPlainTextEdit* m_textView = nullptr;
    // The folder count running for the shown item; set to stop it.
    std::shared_ptr<std::atomic<bool>> m_countCancel;
};
