// The world map's frontier: the zero contour of a field of 500 control points in two states,
// traced and linked into chains over its raster, against GDAL's contour generator at level 0
// over the same raster. Both sides sample the field at the raster's corners with the same
// evaluation (GDAL needs the values in a band first); what differs is the tracing and
// linking against GDAL's contouring with its features written to a memory layer.
#include "benchpair.h"
#include "hv/ui/game/map/gmmapfrontierint.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t POINTS = 500;
constexpr float AREA = 6000; // map pixels on a side
constexpr float CELL = GM_MAP_FRONTIER_CELL;

// Mission locations in two states, clustered as regions of a continent are.
std::vector<GmMapFrontierPoint> ControlPoints() {
    std::vector<GmMapFrontierPoint> points;
    uint32_t seed = 0x2545F491;
    const auto next = [&seed] {
        seed = seed * 1664525 + 1013904223;
        return float(seed >> 8) / float(1u << 24);
    };
    for (uint32_t m = 0; m < POINTS; ++m) {
        const float x = next() * AREA, y = -next() * AREA;
        // Three bands of land across the map, with some points of the other state inside.
        const uint32_t band = uint32_t(x / (AREA / 3));
        const uint32_t state = (band % 2) ^ (next() < 0.1f ? 1u : 0u);
        points.push_back({m + 1, state, x, y});
    }
    return points;
}

// The field's values at the raster's corners, top row first as a band holds them.
void Sample(const GmMapFrontierField& field, const std::vector<GmMapFrontierPoint>& points,
            const GmMapFrontierRaster& raster, std::vector<double>* values) {
    const uint32_t width = raster.columns + 1, height = raster.rows + 1;
    values->resize(size_t(width) * height);
    for (uint32_t j = 0; j < height; ++j) {
        const float y = raster.y0 + float(height - 1 - j) * CELL;
        for (uint32_t i = 0; i < width; ++i)
            (*values)[size_t(j) * width + i] =
                GmMapFrontierEvaluate(field, points, 0, raster.x0 + float(i) * CELL, y).value;
    }
}

class GdalContour {
public:
    explicit GdalContour(const GmMapFrontierRaster& raster)
        : m_width(int(raster.columns + 1)), m_height(int(raster.rows + 1)) {
        GDALAllRegister();
        m_raster =
            GDALCreate(GDALGetDriverByName("MEM"), "", m_width, m_height, 1, GDT_Float64, nullptr);
        m_vectors = OGR_Dr_CreateDataSource(OGRGetDriverByName("Memory"), "", nullptr);
    }
    ~GdalContour() {
        if (m_vectors)
            OGR_DS_Destroy(m_vectors);
        if (m_raster)
            GDALClose(m_raster);
    }
    bool Usable() const { return m_raster && m_vectors; }
    // The contour at level 0 of the values; the lines it wrote, or -1 on an error.
    int64_t Lines(std::vector<double>* values) {
        GDALRasterBandH band = GDALGetRasterBand(m_raster, 1);
        if (GDALRasterIO(band, GF_Write, 0, 0, m_width, m_height, values->data(), m_width, m_height,
                         GDT_Float64, 0, 0) != CE_None)
            return -1;
        OGRLayerH layer = OGR_DS_CreateLayer(m_vectors, "contour", nullptr, wkbLineString, nullptr);
        double level = 0;
        const CPLErr error =
            GDALContourGenerate(band, 0, 0, 1, &level, FALSE, 0, layer, -1, -1, nullptr, nullptr);
        const int64_t lines = error == CE_None ? OGR_L_GetFeatureCount(layer, TRUE) : -1;
        OGR_DS_DeleteLayer(m_vectors, 0);
        return lines;
    }

private:
    int m_width, m_height;
    GDALDatasetH m_raster = nullptr;
    OGRDataSourceH m_vectors = nullptr;
};

void BM_FrontierContour_vs_gdal(benchmark::State& state) {
    const std::vector<GmMapFrontierPoint> points = ControlPoints();
    const GmMapFrontierField field = GmMapFrontierMakeField(20, 500, 1000, 0);
    GmMapFrontierRaster raster = {};
    if (!GmMapFrontierRasterBounds(points, 1000, CELL, &raster)) {
        state.SkipWithError("no raster for the points");
        return;
    }
    GdalContour gdal(raster);
    if (!gdal.Usable()) {
        state.SkipWithError("GDAL's memory drivers are missing");
        return;
    }
    std::vector<double> values;
    Sample(field, points, raster, &values);
    const size_t chains = GmMapFrontierExtract(field, points, 0, raster, CELL).size();
    const int64_t lines = gdal.Lines(&values);
    if (chains == 0 || lines <= 0) {
        state.SkipWithError("no contour on one side");
        return;
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                auto traced = GmMapFrontierExtract(field, points, 0, raster, CELL);
                benchmark::DoNotOptimize(traced.data());
            },
            [&] {
                Sample(field, points, raster, &values);
                benchmark::DoNotOptimize(gdal.Lines(&values));
            });
    state.counters["chains"] = double(chains);
    state.counters["gdal_lines"] = double(lines);
    state.counters["corners"] = double((raster.columns + 1) * (raster.rows + 1));
    pair.Report(state, 0, "gdal");
}

} // namespace

BENCHMARK(BM_FrontierContour_vs_gdal)->Unit(benchmark::kMillisecond);
