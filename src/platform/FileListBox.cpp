#include "FileListBox.h"

#include "LocalText.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#  include <dirent.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

enum Role {
    NameRole = Qt::UserRole, // the name as the file system holds it
    ChosenPathRole,          // the path selectFile() chose the item by
};

// Rows of a fixed height, so the list shows a whole number of them; the current row of a
// list that has the focus is framed with dots, as list boxes on Windows frame it, whatever
// the style (Fusion draws no such mark), so a keyboard user sees where the keys go.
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

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus; // one mark, ours, not the style's as well
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->save();
        painter->setPen(QPen(option.palette.color(group, selected ? QPalette::HighlightedText
                                                                   : QPalette::Text),
                             1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    const FileListBox *m_list;
};

QString currentFolder()
{
#ifdef Q_OS_UNIX
    // The folder's own bytes; Qt's currentPath() would lose those that aren't UTF-8.
    QByteArray path(4096, Qt::Uninitialized);
    while (!::getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE)
            return QDir::currentPath();
        path.resize(path.size() * 2);
    }
    return LocalText::decodeFileName(QByteArray(path.constData()));
#else
    return QDir::toNativeSeparators(QDir::currentPath());
#endif
}

// How a name is shown: as it is when it is valid UTF-8, otherwise as Windows-1251.
QString shownName(const QString &name)
{
    const QString shown = LocalText::forDisplay(name);
    if (shown == name)
        return name;
    QStringDecoder windows1251("windows-1251");
    if (!windows1251.isValid())
        return shown;
    const QString decoded = windows1251.decode(LocalText::encodeFileName(name));
    const bool printable = std::all_of(decoded.cbegin(), decoded.cend(),
                                       [](QChar c) { return c.isPrint(); });
    return windows1251.hasError() || !printable ? shown : decoded;
}

// The names of the folder's files (links to files included) that match, hidden ones left
// out, with no regard to case.
QStringList matchingFiles(const QString &folder, const QString &mask)
{
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList names;
#ifdef Q_OS_UNIX
    DIR *dir = ::opendir(LocalText::encodeFileName(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QString name = LocalText::decodeFileName(QByteArray(entry->d_name));
        // Undecodable bytes are matched as the replacement character: only the mask's
        // own characters count.
        if (!pattern.match(LocalText::forDisplay(name)).hasMatch())
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            regular = ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names << name;
    }
    ::closedir(dir);
#else
    const QStringList all = QDir(folder).entryList(QDir::Files);
    for (const QString &name : all) {
        if (pattern.match(name).hasMatch())
            names << name;
    }
#endif
    return names;
}

} // namespace

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
    , m_directory(currentFolder())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    markStale();
}

void FileListBox::setMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    markStale();
}

void FileListBox::setDirectory(const QString &path)
{
    if (!QDir::setCurrent(path))
        return;
    const QString entered = currentFolder();
    if (entered == m_directory)
        return;
    m_directory = entered;
    markStale();
}

QString FileListBox::fileName() const
{
    const QListWidgetItem *item = currentItem();
    if (!item || !item->isSelected())
        return QString();
    const QString chosen = item->data(ChosenPathRole).toString();
    if (!chosen.isEmpty())
        return chosen;
    QString path = m_directory;
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + fileNameOf(item);
}

void FileListBox::selectFile(const QString &path)
{
    readIfStale();
    // A path saved in its short form (Windows) names the file the list shows by its long name.
    const QString longPath = LocalText::longFileName(path);
    const QFileInfo info(longPath);
    const QString name = info.fileName();
    // A path without a folder names a file in the list's folder.
    const QString folder = name == longPath ? m_directory : info.path();
    if (!name.isEmpty() && isListFolder(folder)) {
        for (int row = 0; row < count(); ++row) {
            QListWidgetItem *found = item(row);
            if (fileNameOf(found) == name) {
                found->setData(ChosenPathRole, path);
                setCurrentItem(found);
                return;
            }
        }
    }
    clearSelection();
    setCurrentItem(nullptr);
}

QString FileListBox::fileNameOf(const QListWidgetItem *item)
{
    return item->data(NameRole).toString();
}

void FileListBox::markStale()
{
    clear();
    if (m_stale)
        return;
    m_stale = true;
    QMetaObject::invokeMethod(this, &FileListBox::readIfStale, Qt::QueuedConnection);
}

void FileListBox::readIfStale()
{
    if (!m_stale)
        return;
    m_stale = false;

    struct Entry
    {
        QString name;
        QString shown;
    };
    std::vector<Entry> entries;
    for (const QString &name : matchingFiles(m_directory, m_mask))
        entries.push_back({name, shownName(name)});
    // Sorted as the user's language sorts, with no regard to case.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        const int order = collator.compare(a.shown, b.shown);
        return order != 0 ? order < 0 : a.name < b.name;
    });

    for (const Entry &entry : entries) {
        auto *row = new QListWidgetItem(entry.shown, this);
        row->setData(NameRole, entry.name);
    }
}

// The same folder, however the path reaches it: the list's folder is the one the system
// reported on entering it, with every link resolved, while a stored path may go through
// links (a home folder reached through one, say).
bool FileListBox::isListFolder(const QString &folder) const
{
    if (folder == m_directory)
        return true;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(m_directory).canonicalFilePath();
}
