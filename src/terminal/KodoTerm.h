#pragma once

#include "KodoTermConfig.h"
#include "TerminalCell.h"
#include "TerminalTheme.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class PtyProcess;
class QScrollBar;
class QTimer;
class TerminalSurface;

// A terminal widget running one program on a pseudo terminal. Without a program it still
// shows whatever is written to its surface().
class KodoTerm : public QWidget
{
    Q_OBJECT

public:
    explicit KodoTerm(QWidget *parent = nullptr);
    ~KodoTerm() override;

    KodoTermConfig configuration() const;
    void setConfiguration(const KodoTermConfig &config);

    void setTheme(const TerminalTheme::ThemeInfo &theme);
    TerminalTheme::ThemeInfo theme() const;

    void setProgram(const QString &program);
    void setArguments(const QStringList &arguments);
    void setProcessEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &directory);
    // Starts the program on a pseudo terminal of the widget's size; reset clears the screen
    // and history first. False, with errorString() set, when nothing could be started.
    [[nodiscard]] bool start(bool reset = true);
    bool isRunning() const;
    QString errorString() const;
    void kill();

    void clearScrollback();
    void selectAll();
    // Shows the find bar over the terminal and puts the keyboard in it.
    void openFindBar();
    void zoomIn();
    void zoomOut();
    void resetZoom();

    int rows() const;
    int columns() const;
    QString screenText() const;
    // row as TerminalSurface counts it: 0 is the top visible row when not scrolled back.
    TerminalCell cellAt(int row, int column) const;
    TerminalSurface *surface() const;

    // Lines scrolled back into the history, 0 at the bottom.
    int scrollOffset() const;
    void setScrollOffset(int lines);

    QString selectedText() const;
    void copy();
    void paste();

    // Input as if the user had typed or pasted it here, encoded in this terminal's own modes;
    // it is not reported again through keyTyped() or textPasted().
    void typeKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void pasteText(const QString &text);
    // Asked before every paste from the user; false drops the paste.
    void setPasteGuard(std::function<bool(const QString &text)> guard);

    QSize sizeHint() const override;

Q_SIGNALS:
    void finished(int exitCode, int exitStatus);
    void cwdChanged(QString cwd);
    void titleChanged(QString title);
    // The font size changed through zooming, also from the wheel or the context menu.
    void zoomed(qreal pointSize);
    // What the user typed or pasted here, before this terminal encoded it.
    void keyTyped(int key, Qt::KeyboardModifiers modifiers, QString text);
    void textPasted(QString text);
    // The program's output as it came, before the terminal read it.
    void outputReceived(QByteArray bytes);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
