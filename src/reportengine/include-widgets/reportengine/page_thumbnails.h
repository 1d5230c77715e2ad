#pragma once
// A side panel of page thumbnails for a PageViewer: one small picture per page laid out, in a
// column, drawn only when it comes into view (and kept for the last few hundred pages drawn);
// clicking one shows its page in the viewer; the page shown is the one selected. It grows as the
// viewer lays more pages out. UI thread only.

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>

namespace shipmap::reportengine {

class PageViewer;

class PageThumbnailModel : public QAbstractListModel {
  public:
    explicit PageThumbnailModel(PageViewer* viewer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The thumbnails drawn so far (each page at most once while it stays cached).
    int drawn() const { return drawn_; }
    static constexpr int kWidth = 120;  // pixels

  private:
    void pages_added(int count);

    PageViewer* viewer_;
    int rows_ = 0;
    mutable QCache<int, QPixmap> cache_{300};
    mutable int drawn_ = 0;
};

class PageThumbnails : public QListView {
  public:
    explicit PageThumbnails(PageViewer* viewer, QWidget* parent = nullptr);
    PageThumbnailModel* thumbnails() const { return model_; }

  private:
    PageViewer* viewer_;
    PageThumbnailModel* model_;
};

}  // namespace shipmap::reportengine
