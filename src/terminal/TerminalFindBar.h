#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

// The search field over a terminal: text, previous and next, a case switch and the match count.
// It only asks; the terminal searches and reports back with setResult().
class TerminalFindBar : public QWidget
{
    Q_OBJECT

public:
    enum class Direction { Incremental, Next, Previous };

    explicit TerminalFindBar(QWidget *parent = nullptr);

    QString text() const;
    Qt::CaseSensitivity caseSensitivity() const;
    // Shows and focuses the bar with its text selected, so that typing replaces it.
    void open();
    // current is 1-based; 0 matches shows that nothing was found.
    void setResult(int current, int total);

Q_SIGNALS:
    void findRequested(const QString &text, Qt::CaseSensitivity sensitivity, Direction direction);
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request(Direction direction);
    void close();

    QLineEdit *m_text;
    QCheckBox *m_caseSensitive;
    QLabel *m_result;
};
