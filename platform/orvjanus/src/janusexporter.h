// Mixing a room's streams over Janus: not carried yet; no exporter can be made.
#pragma once

#include "orv/imstreamexporter.h"

namespace orvjanus {

class JanusRoom;

class JanusExporter : public kovi::orv::IMStreamExporter {
public:
    explicit JanusExporter(JanusRoom&) {}

    kovi::orv::Result createFileExporter(std::string& id, const kovi::String&, const kovi::orv::ExporterOptions*) override
    {
        id.clear();
        return kovi::orv::kErrNotPermitted;
    }
    kovi::orv::Result createStreamExporter(std::string& id, const kovi::String&, const kovi::orv::ExporterOptions*,
                                           CompletionCallback) override
    {
        id.clear();
        return kovi::orv::kErrNotPermitted;
    }
    kovi::orv::Result addUser(const std::string&, const kovi::UserId&) override { return kovi::orv::kErrInvalidArgument; }
    kovi::orv::Result setLayout(const std::string&, const std::vector<kovi::orv::MixRegion>&) override
    {
        return kovi::orv::kErrInvalidArgument;
    }
    kovi::orv::Result setPaused(const std::string&, bool) override { return kovi::orv::kErrInvalidArgument; }
    kovi::orv::Result stop(const std::string&) override { return kovi::orv::kErrInvalidArgument; }
    IExporter* getExporterObject(const std::string&) override { return nullptr; }
};

}  // namespace orvjanus
