/*
 * Maps the engine's result codes to the Chinese texts shown for them, through a plain switch that
 * keeps no state.
 */
#include "orv/iorvengine.h"

namespace kovi {
namespace orv {

String IORVEngine::getErrorMessage(Result code)
{
    switch (code) {
    case kOk: return "成功";
    case kErrMeetingClosed: return "会议已结束";
    case kErrInvalidArgument: return "参数无效";
    case kErrWrongState: return "引擎状态不正确";
    case kErrUnknownOption: return "未知选项";
    case kErrNoRoom: return "房间不存在";
    case kErrNotPermitted: return "没有权限";
    case kErrNoUser: return "用户不在房间中";
    case kErrNoStream: return "视频流不存在";
    case kErrNoDevice: return "没有可用设备";
    case kErrNetworkUnreachable: return "网络不可达";
    case kErrNetworkUnreachableJoin: return "网络不可达，无法加入";
    case kErrCameraBusy: return "摄像头被占用";
    // Codes without a case, such as the leave reason 808, give an empty string, so a caller can
    // test empty() to supply its own text.
    default: return String();
    }
}

}  // namespace orv
}  // namespace kovi
