#pragma once

// The keyboard in a window of its own, for programs with no QApplication, where no widget can
// exist (a Qt Quick program on a QGuiApplication): the same keys, drawing and typing as TOvolan.
// Not installed: the input method uses it.

#include "KeyModel.h"

#include <QRasterWindow>

#include <memory>

class TOvolanPrivate;
class TKeyPreviewWindow;

class OVOLANRT6_EXPORT TOvolanWindow : public QRasterWindow
{
    Q_OBJECT
public:
    explicit TOvolanWindow(QWindow *parent = nullptr);
    ~TOvolanWindow() override;

    TKeyCollection *GetKeys() const;
    void SetKeys(TKeyCollection *keys);
    QSizeF NaturalSize() const;
    QRectF KeyRect(const TKey *key) const;
    TOvolanPrivate *Keyboard() const { return d.get(); }

signals:
    void KeyPressed(TKey *key);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PointerDown(int pointer, const QPointF &pos);
    void PointerMoved(int pointer, const QPointF &pos);
    void PointerUp(int pointer, const QPointF &pos);
    void HidePreview();

    std::unique_ptr<TOvolanPrivate> d;
    // The bubble over a held key that types text, as the widget shows it.
    std::unique_ptr<TKeyPreviewWindow> FPreview;
};
