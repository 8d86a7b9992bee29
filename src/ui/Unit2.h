#pragma once

#include "AlarmSettings.h"

#include <QDir>
#include <QWidget>

class ErrorReporter;
class FileListBox;

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
QT_END_NAMESPACE

class SpinEdit;

// The alarm dialog. Its three spin fields hold the alarm time as the user typed it, and it
// holds the melody path, so the clock reads the alarm straight from here: every edit
// applies at once, confirmed or not. "Готово!!!" writes the settings files.
class TForm2 : public QWidget, public AlarmSettings
{
    Q_OBJECT

public:
    explicit TForm2(ErrorReporter &errors, QWidget *parent = nullptr);

    QString hourText() const override;
    QString minuteText() const override;
    QString secondText() const override;
    QString melodyPath() const override { return m_melodyPath; }
    void setHourText(const QString &text) override;
    void setMinuteText(const QString &text) override;
    void setSecondText(const QString &text) override;
    void setMelodyPath(const QString &path) override;

    // The folder entered at start, which holds the melodies and the settings files.
    QDir melodyFolder() const { return m_folder; }

    void FormCreate();
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *Label1;
    SpinEdit *S1;
    QLabel *Label3;
    SpinEdit *S2;
    QLabel *Label4;
    SpinEdit *S3;
    QLabel *Label2;
    FileListBox *FileListBox1;
    QPushButton *Button2;

    ErrorReporter &m_errors;
    QString m_melodyPath;
    QDir m_folder;
};
