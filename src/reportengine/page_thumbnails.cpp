#include "reportengine/page_thumbnails.h"

#include <QPainter>
#include <exception>

#include "reportengine/page_viewer.h"
#include "reportengine/painter.h"

namespace shipmap::reportengine {

PageThumbnailModel::PageThumbnailModel(PageViewer* viewer, QObject* parent)
    : QAbstractListModel(parent), viewer_(viewer) {
    connect(viewer, &PageViewer::pages_added, this, [this](int count) { pages_added(count); });
    // Pages drawn before the page count was known draw again with it.
    connect(viewer, &PageViewer::generation_finished, this, [this] {
        cache_.clear();
        if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), {Qt::DecorationRole});
    });
    rows_ = viewer->page_count();
}

void PageThumbnailModel::pages_added(int count) {
    if (count < rows_) {
        // A new run: every page is another one.
        beginResetModel();
        rows_ = count;
        cache_.clear();
        endResetModel();
        return;
    }
    if (count == rows_) return;
    beginInsertRows({}, rows_, count - 1);
    rows_ = count;
    endInsertRows();
}

int PageThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant PageThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int number = index.row() + 1;
    if (role == Qt::DisplayRole) return QString::number(number);
    if (role == Qt::ToolTipRole) return QString::fromUtf8("Página %1").arg(number);
    if (role == Qt::SizeHintRole) return QSize(kWidth + 16, kWidth * 297 / 210 + 30);
    if (role != Qt::DecorationRole) return {};
    if (const QPixmap* cached = cache_.object(number)) return *cached;
    // While the report prints, its events are the printer's: the thumbnail waits.
    if (viewer_->printing()) return {};
    // Drawn at the screen's device pixel ratio, so a high-DPI screen shows it sharp.
    const double dpr = viewer_->devicePixelRatioF();
    QPixmap picture;
    try {
        const Page page = viewer_->render_page(number);
        const double zoom = kWidth / (page.width / 25.4 * 96.0);
        picture =
            QPixmap::fromImage(render_page_image(page, zoom * dpr, 96.0, viewer_->known_total()));
        picture.setDevicePixelRatio(dpr);
        QPainter frame(&picture);
        frame.setPen(QColor(120, 120, 120));
        frame.drawRect(
            QRectF(QPointF(0, 0), picture.deviceIndependentSize()).adjusted(0.5, 0.5, -0.5, -0.5));
    } catch (const std::exception&) {
        // A page whose events fail is left blank here; the viewer shows the error.
        picture = QPixmap(QSize(kWidth, kWidth * 297 / 210) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::white);
    }
    ++drawn_;
    cache_.insert(number, new QPixmap(picture));
    return picture;
}

PageThumbnails::PageThumbnails(PageViewer* viewer, QWidget* parent)
    : QListView(parent), viewer_(viewer), model_(new PageThumbnailModel(viewer, this)) {
    setModel(model_);
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setUniformItemSizes(true);  // only the rows in view are asked for their pictures
    setIconSize(QSize(PageThumbnailModel::kWidth, PageThumbnailModel::kWidth * 297 / 210));
    setSpacing(4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFixedWidth(PageThumbnailModel::kWidth + 48);
    setToolTip(QString::fromUtf8("Miniaturas das páginas: clique para ir à página"));
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { viewer_->goto_page(index.row() + 1); });
    const auto select = [this](int number) {
        const QModelIndex index = model_->index(number - 1);
        if (!index.isValid()) return;
        setCurrentIndex(index);
        scrollTo(index);
    };
    connect(viewer, &PageViewer::page_changed, this, select);
    // The page shown may come before its thumbnail does (page 1, as the run starts).
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this, select] {
        if (!currentIndex().isValid() && viewer_->page_number() > 0) select(viewer_->page_number());
    });
}

}  // namespace shipmap::reportengine
