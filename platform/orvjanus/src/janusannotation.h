// Annotations of the boards of a room over Janus: there are no boards yet.
#pragma once

#include "orv/imwhiteboardmodule.h"

namespace orvjanus {

class JanusAnnotation : public kovi::orv::IMAnnotaionInternal {
public:
    kovi::orv::Result setListener(IListener*) override { return kovi::orv::kOk; }
    kovi::orv::Result getAnnotationList(const kovi::orv::BoardId&, std::vector<std::string>& annotations) override
    {
        annotations.clear();
        return kovi::orv::kErrNotPermitted;
    }
    kovi::orv::Result refreshAnnotations(const kovi::orv::BoardId&) override { return kovi::orv::kErrNotPermitted; }
};

}  // namespace orvjanus
