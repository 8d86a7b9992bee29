#include "platform/FileListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStyledItemDelegate>

namespace {

// Rows of a fixed height, so the list shows a whole number of them.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    explicit FixedHeightDelegate(FileListBox *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_list->itemHeight());
    }

private:
    const FileListBox *m_list;
};

} // namespace

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
    , m_directory(QDir::toNativeSeparators(QDir::currentPath()))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    readDirectory();
}

void FileListBox::setMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    readDirectory();
}

void FileListBox::setDirectory(const QString &path)
{
    if (!QDir::setCurrent(path))
        return;
    const QString entered = QDir::toNativeSeparators(QDir::currentPath());
    if (entered == m_directory)
        return;
    m_directory = entered;
    readDirectory();
}

QString FileListBox::fileName() const
{
    const QListWidgetItem *item = currentItem();
    if (!item || !item->isSelected())
        return QString();
    QString path = m_directory;
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + item->text();
}

void FileListBox::selectFile(const QString &path)
{
    const QFileInfo info(path);
    if (QDir::toNativeSeparators(info.absolutePath()) == m_directory) {
        const QList<QListWidgetItem *> found = findItems(info.fileName(), Qt::MatchExactly);
        if (!found.isEmpty()) {
            setCurrentItem(found.first());
            return;
        }
    }
    clearSelection();
    setCurrentItem(nullptr);
}

void FileListBox::readDirectory()
{
    QDir::setCurrent(m_directory);
    // No CaseSensitive flag: "*.mp3" also matches "Song.MP3". Hidden files are left out.
    // Sorted as the user's language sorts.
    const QStringList names = QDir(m_directory).entryList(
        QStringList(m_mask), QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    clear();
    addItems(names);
}
