#pragma once

#include <QListWidget>
#include <QString>

// The melody list: the names of the files in one folder that match the mask, sorted
// without regard to case, one selectable at a time. It is read once its folder and mask
// are set (at the first use, or from the event loop), and again only when either changes.
//
// A name is kept as the file system holds it, so a name that isn't valid UTF-8 still
// opens; such a name is shown as Windows-1251 text, which is what Russian names that
// aren't UTF-8 nearly always are.
class FileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget *parent = nullptr);

    int itemHeight() const { return m_itemHeight; }

    void setMask(const QString &mask);

    QString directory() const { return m_directory; }
    // Enters the folder (a relative name is taken from the working directory) and lists
    // it. A folder that can't be entered is no failure: the list stays where it was.
    void setDirectory(const QString &path);

    // The selected file's full path, or the empty text when nothing is selected. A file
    // chosen by selectFile() keeps the path it was chosen by.
    QString fileName() const;
    // Selects the file with this path when the list holds it, whatever links lead to its
    // folder; otherwise nothing is selected.
    void selectFile(const QString &path);

    // The name of the file an item stands for, as the file system holds it.
    static QString fileNameOf(const QListWidgetItem *item);

private:
    void markStale();
    void readIfStale();
    bool isListFolder(const QString &folder) const;

    QString m_mask = QStringLiteral("*.*");
    const int m_itemHeight = 13;
    QString m_directory;
    bool m_stale = false;
};
