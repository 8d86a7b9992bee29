#include "Unit2.h"

#include "FileListBox.h"
#include "SpinEdit.h"
#include "ErrorBoundary.h"
#include "WindowStyle.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

SpinEdit *makeTimeField(QWidget *parent, const char *name, int x, int max, int initial)
{
    auto *field = new SpinEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setFont(msSansSerif(13, true));
    setColor(field, QPalette::Base, QColor(222, 230, 248));
    setColor(field, QPalette::Text, Qt::black);
    field->setRange(0, max);
    field->setValue(initial);
    field->setToolTip(
        QStringLiteral("Внимание!!! Если число меньше 10 то поставьте 0 перед числом!"));
    // The height follows the font, as the field fitted itself when created.
    field->setGeometry(x, 32, 41, field->height());
    return field;
}

} // namespace

TForm2::TForm2(ErrorReporter &errors, QWidget *parent)
    : QWidget(parent)
    , m_errors(errors)
    , m_melodyPath(QStringLiteral("Memo1\r\n"))
{
    setUpSecondaryWindow(this, "Form2", QString(40, QLatin1Char(' ')) + QStringLiteral("Побудка"),
                         QPoint(326, 34), QSize(323, 207));

    const QColor headingColor(20, 44, 250);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Время побудки будильника"), QPoint(64, 8),
                       msSansSerif(13, true));
    setColor(Label1, QPalette::WindowText, headingColor);
    S1 = makeTimeField(this, "S1", 80, 24, 12);
    Label3 = makeLabel(this, "Label3", QStringLiteral(" :"), QPoint(120, 29), msSansSerif(19));
    S2 = makeTimeField(this, "S2", 136, 60, 0);
    // A minute or second rings only as two digits: the arrows write them so.
    S2->setStepDigits(2);
    Label4 = makeLabel(this, "Label4", QStringLiteral(" :"), QPoint(184, 29), msSansSerif(19));
    S3 = makeTimeField(this, "S3", 200, 60, 0);
    S3->setStepDigits(2);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Мелодия звучания будильника"),
                       QPoint(56, 72), msSansSerif(13, true));
    setColor(Label2, QPalette::WindowText, headingColor);

    FileListBox1 = new FileListBox(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(16, 96, 289, 57);
    setColor(FileListBox1, QPalette::Base, QColor(222, 230, 248));
    FileListBox1->setMask(QStringLiteral("*.mp3"));

    Button2 = new QPushButton(QStringLiteral("Готово!!!"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(128, 168, 75, 25);
    Button2->setFont(msSansSerif(11, true));
    setColor(Button2, QPalette::ButtonText, QColor(0, 128, 0));
    Button2->setCursor(Qt::PointingHandCursor);
    // Not a default button: Enter clicks it only while it has the focus.
    Button2->setAutoDefault(true);
    connect(Button2, &QPushButton::clicked, this, guarded(m_errors, this, &TForm2::Button2Click));

    setTabOrder(S1, S2);
    setTabOrder(S2, S3);
    setTabOrder(S3, Button2);
    setTabOrder(Button2, FileListBox1);

    guarded(m_errors, this, &TForm2::FormCreate)();
}

QString TForm2::hourText() const
{
    return S1->text();
}

QString TForm2::minuteText() const
{
    return S2->text();
}

QString TForm2::secondText() const
{
    return S3->text();
}

void TForm2::setHourText(const QString &text)
{
    S1->setText(text);
}

void TForm2::setMinuteText(const QString &text)
{
    S2->setText(text);
}

void TForm2::setSecondText(const QString &text)
{
    S3->setText(text);
}

void TForm2::setMelodyPath(const QString &path)
{
    m_melodyPath = path;
    // A restored melody shows as chosen, so confirming a new time keeps it.
    FileListBox1->selectFile(path);
}

void TForm2::FormCreate()
{
    // Entering the melody folder makes it the working directory for the rest of the run;
    // without one the program stays, silently, in the start directory. Everything after
    // this is given the folder itself.
    FileListBox1->setDirectory(MelodyFolderToEnter(QDir::current(), QCoreApplication::applicationDirPath()));
    m_folder = QDir(FileListBox1->directory());
    // A melody file that can't be read has a box of its own; the time files still follow.
    runGuarded(m_errors, [this] { RestoreMelody(*this, m_folder); });
    // Each time file that can't be read has its box, in file order, once all are read.
    for (const QString &failure : RestoreAlarmSettings(*this, m_folder))
        m_errors.showError(failure);
}

void TForm2::Button2Click()
{
    // The melody held stays unless another is picked in the list: a restored one that
    // the list doesn't show (it lies in another folder) is never selected there.
    const QString picked = FileListBox1->fileName();
    const QString noAlarm = ConfirmAlarmTimes(*this);
    SaveAlarmSettings(*this, m_folder, picked.isEmpty() ? m_melodyPath : picked);
    // Saved, but it won't ring: the dialog stays open to put the time right.
    if (!noAlarm.isEmpty()) {
        m_errors.showError(noAlarm);
        return;
    }
    close();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // "Готово!!!" is the cancel button: Esc on the list or on the button confirms.
    // A time field keeps Esc to itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && (FileListBox1->hasFocus() || Button2->hasFocus())) {
        Button2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
