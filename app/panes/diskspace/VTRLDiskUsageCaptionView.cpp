/*
 * Turns the drawing options, the node tree and the type mask into a list of legend entries, then
 * lays them out and paints them. The setters rebuild the list at once, but a change inside the
 * options is not noticed here, so updateCaptions() has to be called after one. Shade entries rest
 * on the colour values, depth and range that diskUsageNodeUpdateTree() stores in the tree, so that
 * has to run before the legend is rebuilt. Painting only reads the finished list.
 */
#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeDrawingOptions.h"

#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using KitStrings::text;

// A colour value of the date modes (seconds from 1900) as a date.
QDateTime dateOfColorValue(double seconds)
{
    // The same origin as diskUsageSecondsSince1900() counts from, so this undoes it to the
    // millisecond: 86400.5 becomes half a second past midnight UTC on 2 January 1900.
    static const QDateTime origin(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    return origin.addMSecs(qint64(std::llround(seconds * 1000)));
}

// An absent colour stays absent, and the entry is then drawn without a fill.
std::optional<QColor> qColor(const std::optional<VTRLDeviceColor>& color)
{
    if (!color)
        return std::nullopt;
    return color->toQColor();
}

} // namespace

VTRLDiskUsageCaptionView::VTRLDiskUsageCaptionView(const VTRLDiskUsageNodeDrawingOptions* options,
                                                   QWidget* parent)
    : QWidget(parent), m_options(options)
{
    // The titles are looked up once here; later rebuilds reuse them.
    m_nodeTypesTitleMap = {
        {DiskUsageType::Directory, text("_DISK_USAGE_PANE_DIRECTORY_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Package, text("_DISK_USAGE_PANE_BUNDLE_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Audio, text("_DISK_USAGE_PANE_AUDIO_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Video, text("_DISK_USAGE_PANE_VIDEO_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Text, text("_DISK_USAGE_PANE_TEXT_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Image, text("_DISK_USAGE_PANE_IMAGE_TYPE_CAPTION_TITLE_")},
        {DiskUsageType::Other, text("_DISK_USAGE_PANE_UNDEFINED_TYPE_CAPTION_TITLE_")},
    };
}

VTRLDiskUsageCaptionView::~VTRLDiskUsageCaptionView() = default;

void VTRLDiskUsageCaptionView::setRootNode(VTRLDiskUsageNode* node)
{
    m_rootNode = node;
    updateCaptions();
}

void VTRLDiskUsageCaptionView::setNodeTypes(qint32 types)
{
    m_nodeTypes = types;
    updateCaptions();
}

void VTRLDiskUsageCaptionView::updateCaptions()
{
    // Without a tree or options the list stays empty, which is how setting a null root clears the
    // legend.
    m_captions.clear();
    if (m_rootNode && m_options) {
        const VTRLDiskUsageNodeDrawingOptions& options = *m_options;
        if (options.colorizationMode == DiskUsageColorization::Type) {
            const std::optional<QColor> border =
                options.drawBorder ? std::optional<QColor>(options.borderColor.toQColor()) : std::nullopt;
            // Entries follow the fixed order of the enumeration, packages first, not the order of
            // the title map. A flag without a title still gets its swatch.
            diskUsageEnumerateNodeTypes(m_nodeTypes, [&](qint32 flag) {
                const auto title = m_nodeTypesTitleMap.find(flag);
                m_captions.emplace_back(title != m_nodeTypesTitleMap.end() ? title->second : QString(),
                                        border, qColor(diskUsageTypeColor(flag, options)));
            });
        } else if (options.colorizationMode >= DiskUsageColorization::Depth &&
                   options.colorizationMode <= DiskUsageColorization::ModificationDate &&
                   options.drawShadedGradients) {
            addShadeCaptions();
        }
    }
    QWidget::update();
}

// Settles the number of entries n first, then makes each from its position m on the gradient,
// where 0 is one end and 1 the other. The caller has checked that both the root and the options
// are set.
void VTRLDiskUsageCaptionView::addShadeCaptions()
{
    const VTRLDiskUsageNodeDrawingOptions& options = *m_options;
    const qint32 mode = options.colorizationMode;
    const bool dateMode =
        mode == DiskUsageColorization::CreationDate || mode == DiskUsageColorization::ModificationDate;
    const VTRLDiskUsageNode* root = m_rootNode;

    // The shade count is the upper limit; a tree with fewer distinct depths, days or sizes gets
    // one entry for each of them instead.
    quint64 n = options.shades;
    QList<QDateTime> days;
    bool datelessNodeExists = false;
    bool collectedDays = false;
    std::vector<quint64> sizes;
    bool collectedSizes = false;
    if (mode == DiskUsageColorization::Depth) {
        // Depths count from 0, so a greatest depth of 3 gives four entries, 0 to 3.
        if (diskUsageNodeMaxDepth(root) < n)
            n = diskUsageNodeMaxDepth(root) + 1;
    } else if (dateMode) {
        getDates(days, root, datelessNodeExists);
        // Only when each day gets its own entry are the days used as titles, so only then do they
        // need sorting from the order met.
        if (quint64(days.size()) < n) {
            n = quint64(days.size());
            std::sort(days.begin(), days.end());
            collectedDays = true;
        }
        // Nodes without a date get one more entry, after the dated ones.
        if (datelessNodeExists)
            ++n;
    } else {
        getFileSizes(sizes, root);
        if (sizes.size() < n) {
            n = sizes.size();
            collectedSizes = true;
        }
    }

    const bool datelessEntry = dateMode && datelessNodeExists;
    const std::optional<QColor> border = options.borderColor.toQColor();
    for (quint64 i = 0; i < n; ++i) {
        // Positions and counts in single precision, as the map computes its own.
        float m;
        // The extra entry takes no part in the spacing: three days and a dateless entry make n 4,
        // and the days lie at 0, 0.5 and 1. Collected sizes lie where the map puts them, at size
        // over maximum, so 100 and 400 give 0.25 and 1.
        if (datelessEntry)
            m = float(i) / (float(n) - 2.0f);
        else if (collectedSizes)
            m = float(sizes[i]) / float(diskUsageNodeMaxColorValue(root));
        else
            m = float(i) / (float(n) - 1.0f);

        const bool lastDateless = datelessEntry && i == n - 1;
        std::optional<QColor> fill;
        // A single dated or depth entry divides 0 by 0; that NaN has no place on the gradient and
        // takes the undefined colour.
        if (lastDateless || std::isnan(m))
            fill = options.undefinedValueColor.toQColor();
        else
            fill = qColor(diskUsageGradientColor(options, m));

        QString title;
        if (dateMode) {
            if (lastDateless)
                title = text(mode == DiskUsageColorization::CreationDate
                                 ? "_DISK_USAGE_PANE_NO_CREATION_DATE_CAPTION_TITLE_"
                                 : "_DISK_USAGE_PANE_NO_MODIFICATION_DATE_CAPTION_TITLE_");
            else if (collectedDays)
                title = KitDates::string(days[qsizetype(i)], KitDates::Style::Medium, KitDates::Style::None);
            else
                title = KitDates::string(
                    dateOfColorValue(diskUsageNodeMinColorValue(root) +
                                     (diskUsageNodeMaxColorValue(root) - diskUsageNodeMinColorValue(root)) *
                                         double(m)),
                    KitDates::Style::Medium, KitDates::Style::None);
        } else if (mode == DiskUsageColorization::Size) {
            // Evenly spaced shades are titled with their share of the largest value: with five
            // shades and a maximum of 1000, the second stands for 250.
            title = VTRLLanguageAuxiliaries::localizedSizeString(
                collectedSizes ? sizes[i] : quint64(double(m) * diskUsageNodeMaxColorValue(root)));
        } else {
            // A tree of depth 0 makes m NaN, which must not be converted to an integer, so its
            // title shows 0.
            const float depth = std::ceil(float(m * float(diskUsageNodeMaxDepth(root))));
            title = KitStrings::localizedFormat(QStringLiteral("_DISK_USAGE_PANE_DEPTH_CAPTION_TITLE_"),
                                                {QString::number(qint64(std::isnan(depth) ? 0 : depth))});
        }
        m_captions.emplace_back(title, border, fill);
    }
}

QSizeF VTRLDiskUsageCaptionView::requiredSize(const std::vector<QSizeF>& entrySizes)
{
    // This also keeps the unsigned size() - 1 below from wrapping round.
    if (entrySizes.empty())
        return QSizeF(0, 0);
    double width = 0;
    double height = 0;
    for (const QSizeF& size : entrySizes) {
        width = std::max(width, size.width());
        height += size.height();
    }
    // The added spacing stands for a margin of 8 on both sides. Entries of 100 × 18 and 80 × 18
    // need 116 × 68.
    return QSizeF(width + kSpacing, height + double(entrySizes.size() - 1) * kSpacing + kSpacing);
}

QSizeF VTRLDiskUsageCaptionView::requiredSize() const
{
    std::vector<QSizeF> sizes;
    for (const VTRLDiskUsageColorCaption& caption : m_captions)
        sizes.push_back(caption.sizeThatFits());
    return requiredSize(sizes);
}

std::vector<QPointF> VTRLDiskUsageCaptionView::captionOrigins() const
{
    std::vector<QPointF> origins;
    double y = kMargin;
    for (const VTRLDiskUsageColorCaption& caption : m_captions) {
        origins.emplace_back(kMargin, y);
        // Has to agree with requiredSize(): two entries 18 high start at 8 and 42, and the second
        // ends at 60, a margin above the 68 asked for.
        y += caption.sizeThatFits().height() + kSpacing;
    }
    return origins;
}

void VTRLDiskUsageCaptionView::paintEvent(QPaintEvent*)
{
    // The legend column is white like the map beside it, with entries or without.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_options)
        return;
    // The options are read as they are now, so entries built before the gradients were switched
    // off are not drawn.
    if (m_options->colorizationMode != DiskUsageColorization::Type && !m_options->drawShadedGradients)
        return;
    if (m_options->drawShadedGradients && !m_rootNode)
        return;
    const std::vector<QPointF> origins = captionOrigins();
    for (std::size_t i = 0; i < m_captions.size(); ++i)
        m_captions[i].drawAtPoint(painter, origins[i], float(m_captions[i].sizeThatFits().width()));
}

void VTRLDiskUsageCaptionView::getDates(QList<QDateTime>& dates, const VTRLDiskUsageNode* node,
                                        bool& datelessNodeExists)
{
    // Folders count here as well as leaves, since computeValues() gives them a date as their
    // colour value too.
    if (node->colorValue < 0) {
        datelessNodeExists = true;
    } else {
        // The first date met stands for its whole day; later ones on that day are dropped.
        const QDateTime date = dateOfColorValue(node->colorValue);
        if (!datesContainDate(dates, date))
            dates.append(date);
    }
    for (const auto& child : node->children)
        getDates(dates, child.get(), datelessNodeExists);
}

bool VTRLDiskUsageCaptionView::datesContainDate(const QList<QDateTime>& dates, const QDateTime& date)
{
    // Days are compared in local time: 23:30 UTC and 00:30 UTC the next day are one day in a zone
    // five hours behind.
    const QDate day = date.toLocalTime().date();
    return std::any_of(dates.begin(), dates.end(),
                       [&](const QDateTime& other) { return other.toLocalTime().date() == day; });
}

void VTRLDiskUsageCaptionView::getFileSizes(std::vector<quint64>& sizes, const VTRLDiskUsageNode* node)
{
    // Only leaves count, because in size mode a folder's colour value is 0. A folder without
    // children is a leaf too.
    if (node->children.empty()) {
        // Inserting at the lower bound keeps the list sorted and free of duplicates as it grows:
        // 5, 2, 5 leaves 2, 5. The caller relies on that order for its entries.
        const auto at = std::lower_bound(sizes.begin(), sizes.end(), node->size);
        if (at == sizes.end() || *at != node->size)
            sizes.insert(at, node->size);
        return;
    }
    for (const auto& child : node->children)
        getFileSizes(sizes, child.get());
}
