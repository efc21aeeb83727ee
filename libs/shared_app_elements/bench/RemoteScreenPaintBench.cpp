// The remote-screen widget painting an endpoint's picture, beside QPainter::drawImage of the same
// picture onto an image of the widget's size: the whole frame and small changed rectangles (64 x 64,
// a different place each round), at 1920 x 1080 and 3840 x 2160, one to one and shrunk to two
// thirds. The widget paints through QWidget::render with its own black background, as on screen;
// offscreen. The plain call draws through the widget's transform, as the widget does. `differing`
// counts the pixels inside the last painted rectangle (its edge left out) that the widget painted
// otherwise than the plain call, `max_delta` the largest difference in one colour channel (the
// widget draws a changed rectangle one pixel larger, so shrunk pictures may be sampled a little
// differently). An empty widget's render of the same regions shows what any widget's paint costs.
#include "RecordingEndpoint.h"
#include "SharedAppElements.h"
#include "desktopsharing_views/QTmWidget.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

QApplication& paintBenchApplication()
{
    static int argc = 1;
    static char name[] = "shared_app_elements_bench";
    static char* argv[] = { name, nullptr };
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication application(argc, argv);
    static bool const initialized = app_elements::InitializeSharedAppElements();
    (void)initialized;
    return application;
}

// Every pixel different from its neighbours, so no row or tile repeats.
QImage benchPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 7 + y) & 0xff, (y * 13 + x / 3) & 0xff, (x ^ y) & 0xff);
    }
    return picture;
}

// Arguments: picture width, height, shrunk (0 or 1), changed rectangles (0: whole frames).
struct PaintCase {
    explicit PaintCase(benchmark::State const& state)
        : picture(benchPicture(QSize(int(state.range(0)), int(state.range(1)))))
        , scaled(state.range(2) != 0)
        , dirty(state.range(3) != 0)
        , view(scaled ? picture.size() * 2 / 3 : picture.size())
        , imageToView(QTmWidget::transformationFromImage2View(view, picture.size(), scaled))
    {
        int const side = 64;
        if (!dirty) {
            pictureRects.push_back(picture.rect());
            return;
        }
        // Spread over the picture, so the painted sources do not stay in the cache.
        for (int y = 0; y + side <= picture.height(); y += picture.height() / 7)
            for (int x = 0; x + side <= picture.width(); x += picture.width() / 11)
                pictureRects.emplace_back(x, y, side, side);
    }

    QRect pictureRect(int64_t round) const { return pictureRects[size_t(round) % pictureRects.size()]; }
    QRect viewRect(int64_t round) const { return imageToView.mapRect(pictureRect(round)); }

    void paintPlain(QImage& target, int64_t round) const
    {
        QPainter painter(&target);
        if (scaled)
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(imageToView);
        QRect const source = pictureRect(round);
        painter.drawImage(QPointF(source.topLeft()), picture, source);
    }

    QImage picture;
    bool scaled;
    bool dirty;
    QSize view;
    QTransform imageToView;
    std::vector<QRect> pictureRects;
};

void setCommonCounters(benchmark::State& state, PaintCase const& paint)
{
    QRect const area = paint.viewRect(0);
    state.SetItemsProcessed(state.iterations() * int64_t(area.width()) * area.height());
    state.SetLabel(std::string(paint.scaled ? "shrunk" : "1:1") + (paint.dirty ? " 64x64" : " frame"));
}

// How many pixels of the area differ, and by how much at most in one colour channel.
void countDifferences(benchmark::State& state, QImage const& a, QImage const& b, QRect const& area)
{
    int64_t differing = 0;
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb const p = a.pixel(x, y);
            QRgb const q = b.pixel(x, y);
            differing += (p & 0xffffff) != (q & 0xffffff);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    state.counters["differing"] = double(differing);
    state.counters["max_delta"] = double(largest);
}

// A target whose pages are already written, so no round pays for the first touch.
QImage paintTarget(QSize size)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(Qt::darkBlue);
    return target;
}

void RemoteScreenWidgetPaint(benchmark::State& state)
{
    paintBenchApplication();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    {
        PaintCase const paint(state);
        // One monitor showing a fixed picture; the widget asks nothing else of it while painting.
        auto endpoint
            = std::make_shared<app_elements::test::RecordingEndpoint>(std::vector<QRect> { paint.picture.rect() });
        endpoint->setImage(paint.picture);
        endpoint->clipboardsChanged = false;
        QTmWidget widget(endpoint, service::ServiceSelector {}, nullptr);
        widget.scaleContent(paint.scaled);
        widget.resize(paint.view);
        widget.show();
        if (widget.imageToView() != paint.imageToView)
            state.SkipWithError("the widget places the picture elsewhere");
        QImage target = paintTarget(paint.view);
        int64_t round = 0;
        for (auto _ : state) {
            QRect const area = paint.viewRect(round++);
            widget.render(&target, area.topLeft(), QRegion(area));
        }
        QImage plain = paintTarget(paint.view);
        paint.paintPlain(plain, round - 1);
        countDifferences(state, target, plain, paint.viewRect(round - 1).adjusted(1, 1, -1, -1));
        setCommonCounters(state, paint);
    }
    loop.EndForAssignedThread();
}

void PlainDrawImage(benchmark::State& state)
{
    PaintCase const paint(state);
    QImage target = paintTarget(paint.view);
    int64_t round = 0;
    for (auto _ : state)
        paint.paintPlain(target, round++);
    benchmark::DoNotOptimize(target.constBits());
    setCommonCounters(state, paint);
}

// What painting a region costs any widget: an empty one that fills its background black.
void EmptyWidgetRender(benchmark::State& state)
{
    paintBenchApplication();
    PaintCase const paint(state);
    QWidget widget;
    QPalette black = widget.palette();
    black.setColor(QPalette::Window, Qt::black);
    widget.setPalette(black);
    widget.setAutoFillBackground(true);
    widget.resize(paint.view);
    widget.show();
    QImage target = paintTarget(paint.view);
    int64_t round = 0;
    for (auto _ : state) {
        QRect const area = paint.viewRect(round++);
        widget.render(&target, area.topLeft(), QRegion(area));
    }
    setCommonCounters(state, paint);
}

// Each case's benchmarks run one after the other, so both meet the same machine load. Qt may
// paint large images on helper threads: the CPU time is the whole process's, rounds go by the clock.
[[maybe_unused]] int const cRegistered = [] {
    for (auto const& [w, h] : { std::pair { 1920, 1080 }, std::pair { 3840, 2160 } })
        for (int shrunk : { 0, 1 })
            for (int dirty : { 0, 1 })
                for (auto const& [name, bench] : { std::pair { "RemoteScreenWidgetPaint", &RemoteScreenWidgetPaint },
                         std::pair { "PlainDrawImage", &PlainDrawImage },
                         std::pair { "EmptyWidgetRender", &EmptyWidgetRender } })
                    benchmark::RegisterBenchmark(name, bench)
                        ->ArgNames({ "w", "h", "shrunk", "dirty" })
                        ->Args({ w, h, shrunk, dirty })
                        ->Unit(benchmark::kMicrosecond)
                        ->MeasureProcessCPUTime()
                        ->UseRealTime();
    return 0;
}();

} // namespace
