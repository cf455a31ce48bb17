#pragma once

#include <QByteArray>

// Shapes whose slanted edges run a million pixels beyond a 512 × 512 view (the drawing library
// walks every scan line of them), each beside the same shape a little taller than the view,
// which covers about as many of its pixels: drawing the one must cost about what drawing the
// other does. For the reader's hostile-input test and its benchmark (tools/bench/svg-hostile).
struct HostileShape
{
    const char* name;
    const char* huge;
    const char* ordinary;
};

inline constexpr HostileShape kHostileShapes[] = {
    {"filled polygons", R"(<polygon points="0,256 512,-600000 256,600000 100,-600000 400,600000"/>)",
     R"(<polygon points="0,256 512,-264 256,776 100,-264 400,776"/>)"},
    {"stroked polygons",
     R"(<polygon points="0,256 512,-600000 256,600000" fill="none" stroke="red" stroke-width="3"/>)",
     R"(<polygon points="0,256 512,-264 256,776" fill="none" stroke="red" stroke-width="3"/>)"},
    {"lines", R"(<line x1="0" y1="-600000" x2="256" y2="600000" stroke="red" stroke-width="3"/>)",
     R"(<line x1="0" y1="-264" x2="256" y2="776" stroke="red" stroke-width="3"/>)"},
    {"circles", R"(<circle cx="0" cy="0" r="600000"/>)", R"(<circle cx="0" cy="0" r="800"/>)"},
};

// A 512 × 512 document of ten copies of the shape.
inline QByteArray hostileShapesDocument(const char* shape)
{
    QByteArray body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\">";
    for (int i = 0; i < 10; ++i)
        body += shape;
    return body + "</svg>";
}
