#pragma once

#include <QListWidget>
#include <QString>

// The melody list: the names of the files in one folder that match the mask, sorted
// without regard to case, one selectable at a time. It is read when created and when its
// folder changes, never otherwise; each read makes the folder the working directory.
class FileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget *parent = nullptr);

    int itemHeight() const { return m_itemHeight; }

    void setMask(const QString &mask);

    QString directory() const { return m_directory; }
    // Enters the folder (a relative name is taken from the working directory). A folder
    // that can't be entered is no failure: the list stays where it was.
    void setDirectory(const QString &path);

    // The selected file's full path, or the empty text when nothing is selected.
    QString fileName() const;
    // Selects the file with this full path when the list holds it; otherwise nothing.
    void selectFile(const QString &path);

private:
    void readDirectory();

    QString m_mask = QStringLiteral("*.*");
    const int m_itemHeight = 13;
    QString m_directory;
};
