/*
 * Builds a widget-based file dialog from the panel's settings, runs it modally or as a sheet, and
 * filters what comes back. Both kinds of run clear the last URLs, call makeDialog, take the answer
 * from the user or from an installed test responder, and pass accepted URLs through selectableOnly
 * before storing them. While the dialog is up, its proxy model asks isURLEnabled for the greying;
 * the filtering afterwards also checks kind and existence. The responder and the sheet positioner
 * are shared by the whole process.
 */
#include "platform/widgets/VTRLOpenPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

VTRLOpenPanel::TestResponder& testResponder()
{
    static VTRLOpenPanel::TestResponder responder;
    return responder;
}

VTRLOpenPanel::SheetPositioner& sheetPositioner()
{
    static VTRLOpenPanel::SheetPositioner positioner;
    return positioner;
}

// Greys out the entries that the panel may not select: a proxy over the dialog's file
// system model that takes away the flags which let a row be selected.
class SelectabilityProxy : public QSortFilterProxyModel
{
public:
    explicit SelectabilityProxy(const VTRLOpenPanel& panel, QObject* parent)
        : QSortFilterProxyModel(parent), m_panel(panel)
    {}

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || !index.isValid())
            return flags;
        // The index belongs to this proxy, while the file system model understands only its own,
        // so it is mapped first.
        const QString path = files->filePath(mapToSource(index));
        if (path.isEmpty())
            return flags;
        const QUrl url = QUrl::fromLocalFile(path);
        if (!m_panel.isURLEnabled(url))
            return flags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return flags;
    }

private:
    const VTRLOpenPanel& m_panel;
};

// A file dialog that also accepts folders as the answer when the panel chooses them:
// the plain dialog would enter a selected folder instead of answering it.
class PanelFileDialog : public QFileDialog
{
public:
    PanelFileDialog(QWidget* parent, bool acceptsFolders)
        : QFileDialog(parent), m_acceptsFolders(acceptsFolders)
    {}

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        // Directory mode answers folders already, and a name that does not exist keeps the base
        // class's usual handling. In the remaining case QDialog::accept ends the dialog without
        // the base step that would enter a folder.
        if (m_acceptsFolders && fileMode() != QFileDialog::Directory && !chosen.isEmpty() &&
            std::all_of(chosen.begin(), chosen.end(),
                        [](const QString& path) { return QFileInfo::exists(path); })) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    bool m_acceptsFolders;
};

} // namespace

VTRLOpenPanel::VTRLOpenPanel(QObject* parent) : QObject(parent) {}

VTRLOpenPanel::~VTRLOpenPanel()
{
    // Deleted here, while the members are still alive, because the dialog's proxy refers back to
    // this panel. If the dialog has already gone, the pointer is null and this does nothing.
    delete m_dialog.data();
}

void VTRLOpenPanel::setTestResponder(TestResponder responder)
{
    testResponder() = std::move(responder);
}

void VTRLOpenPanel::setSheetPositioner(SheetPositioner positioner)
{
    sheetPositioner() = std::move(positioner);
}

bool VTRLOpenPanel::isURLEnabled(const QUrl& url) const
{
    return !m_shouldEnableURL || m_shouldEnableURL(url);
}

bool VTRLOpenPanel::isURLSelectable(const QUrl& url) const
{
    if (!url.isLocalFile() || !isURLEnabled(url))
        return false;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return false;
    return info.isDir() ? m_canChooseDirectories : m_canChooseFiles;
}

QList<QUrl> VTRLOpenPanel::selectableOnly(const QList<QUrl>& urls) const
{
    QList<QUrl> kept;
    for (const QUrl& url : urls)
        if (isURLSelectable(url) && !kept.contains(url))
            kept << url;
    // With single selection, the answers a, a, b have become a, b in the loop above and become a
    // here: the first selectable one wins.
    if (!m_allowsMultipleSelection && kept.size() > 1)
        kept.resize(1);
    return kept;
}

QFileDialog* VTRLOpenPanel::makeDialog(QWidget* parent)
{
    auto* dialog = new PanelFileDialog(parent, m_canChooseDirectories);
    // A native dialog would ignore the proxy model, so the greying out depends on this option.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ReadOnly, !m_canCreateDirectories);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Folders alone use directory mode. When files may be chosen too, a file mode is needed, and
    // PanelFileDialog::accept lets folders through.
    if (m_canChooseDirectories && !m_canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(m_allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    }
    dialog->setProxyModel(new SelectabilityProxy(*this, dialog));
    if (!m_message.isEmpty())
        dialog->setWindowTitle(m_message);
    if (!m_prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, m_prompt);
    if (m_directoryURL.isLocalFile())
        dialog->setDirectory(m_directoryURL.toLocalFile());
    m_dialog = dialog;
    return dialog;
}

int VTRLOpenPanel::runModal()
{
    m_urls.clear();
    // Built even when a responder answers, so that the responder can look at it through dialog();
    // it is not shown then.
    QFileDialog* dialog = makeDialog(nullptr);
    int result = NSModalResponseCancel;
    QList<QUrl> urls;
    if (const TestResponder& responder = testResponder()) {
        const Answer answer = responder(*this);
        result = answer.result;
        urls = answer.urls;
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        result = dialog->exec() == QDialog::Accepted ? NSModalResponseOK : NSModalResponseCancel;
        urls = dialog->selectedUrls();
    }
    delete dialog;
    m_urls = result == NSModalResponseOK ? selectableOnly(urls) : QList<QUrl>();
    return result;
}

void VTRLOpenPanel::beginSheetModalForWindow(QWidget* window, Completion completion)
{
    m_urls.clear();
    QFileDialog* dialog = makeDialog(window);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The panel and the completion live until the sheet has ended, whoever holds the panel.
    auto done = std::make_shared<Completion>(std::move(completion));
    QPointer<VTRLOpenPanel> self(this);
    // Null when no shared pointer holds the panel, and then self alone notices that the panel has
    // gone. Otherwise the copy in the lambda keeps the panel alive.
    std::shared_ptr<VTRLOpenPanel> keep = weak_from_this().lock();
    auto end = [self, keep, done](int result, const QList<QUrl>& urls) {
        if (!self)
            return;
        self->m_urls = result == NSModalResponseOK ? self->selectableOnly(urls) : QList<QUrl>();
        // Deferred because this can run inside the dialog's own finished signal, where deleting
        // the dialog at once would destroy the sender.
        if (self->m_dialog)
            self->m_dialog->deleteLater();
        if (*done) {
            // Copied and cleared before the call, so that a second end finds nothing to run.
            const Completion call = *done;
            *done = nullptr;
            call(result, self->m_urls);
        }
    };
    if (const TestResponder& responder = testResponder()) {
        const Answer answer = responder(*this);
        // A sheet ends on a later pass of the event loop, never inside the call that began it.
        QMetaObject::invokeMethod(
            this, [end, answer] { end(answer.result, answer.urls); }, Qt::QueuedConnection);
        return;
    }
    connect(dialog, &QDialog::finished, this, [end, dialog](int code) {
        end(code == QDialog::Accepted ? NSModalResponseOK : NSModalResponseCancel, dialog->selectedUrls());
    });
    dialog->show();
    if (const SheetPositioner& positioner = sheetPositioner())
        positioner(dialog);
}
