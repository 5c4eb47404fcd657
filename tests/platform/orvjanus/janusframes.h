// Frames the reply readers' tests read: Janus's, the room service's, the text room's.
#pragma once

// The id needs more than 32 bits but is below 2^53, so a 64-bit integer or a double holds it
// exactly.
static const char kFrame1[] = R"({"janus":"success","transaction":"t1","data":{"id":4412158843659324}})";
// The code sits in a top-level error object here; in kFrame3 the envelope is an ordinary event and
// the error lies in plugindata.data.
static const char kFrame2[] = R"({"janus":"error","transaction":"t2","error":{"code":403,"reason":"Unauthorized"}})";
static const char kFrame3[] = R"({"janus":"event","sender":7,"transaction":"t3","plugindata":{"plugin":"janus.plugin.videoroom",
            "data":{"videoroom":"event","error_code":426,"error":"No such room"}}})";
// In a raw literal \r\n stays a JSON escape, so the line break exists only after parsing.
static const char kFrame4[] = R"({"janus":"event","sender":9,"jsep":{"type":"offer","sdp":"v=0\r\n"}})";
static const char kFrame5[] = R"({"janus":"trickle","sender":9,"candidate":{"sdpMLineIndex":0,"candidate":"candidate:1 1 udp 1 127.0.1.1 5000 typ host"}})";
static const char kFrame6[] = R"({"janus":"trickle","sender":9,"candidate":{"completed":true}})";
static const char kFrame7[] = R"({"transaction":"t1"})";
// janus is present but is an object, not a string; kFrame7 lacks it altogether.
static const char kFrame8[] = R"({"janus":{}})";
// Ends with two braces still open, so it is not valid JSON.
static const char kFrame9[] = R"({"janus":"success","data":{"id":1)";
// users mixes two full entries with one lacking uid and a bare number. The order values run
// against the array: u2 comes first with 2, u1 second with 1.
static const char kFrame10[] = R"({"tid":3,"ok":true,"janus":"ws://127.0.1.1:8188","janus_token":"JT","videoroom":11,
            "textroom":12,"pin":"p1","feed":77,"session":"s9","host":"u2",
            "users":[{"uid":"u2","name":"Bo","feed":78,"host":true,"data":"d","order":2},
                     {"uid":"u1","name":"Al","feed":77,"order":1},{"name":"no id"},5],
            "appdata":{"meeting_lock":"1"}})";
static const char kFrame11[] = R"({"tid":4,"ok":false,"code":445,"msg":"ended"})";
static const char kFrame12[] = R"({"tid":5,"ok":false})";
static const char kFrame13[] = R"({"ev":"leave","reason":808,"from":"u2"})";
static const char kFrame14[] = R"({"ev":"data","from":"u2","private":true,"b64":"AAEC/w=="})";
// The space and the exclamation mark are outside the base64 alphabet.
static const char kFrame15[] = R"({"ev":"data","from":"u2","b64":"not base64!"})";
static const char kFrame16[] = R"({"ok":true})";
static const char kFrame17[] = R"({"textroom":"message","room":12,"from":"u2","date":"2026-12-27T00:10:37+0000",
            "text":"你好","whisper":true})";
static const char kFrame18[] = R"({"textroom":"error","transaction":"x1","error_code":417,"error":"No such room"})";
// 4294967295 is the largest unsigned 32-bit value; the color of w2 is one more, and its width does
// not fit 32 bits either. One board and one mark have no id.
static const char kFrame19[] = R"({"tid":6,"ok":true,"boards":[{"id":"w1","owner":"u1","name":"白板","width":400,
            "height":300,"color":4294967295,"shared":true,"marks":[{"id":"m1","author":"u2","text":"stroke ff0000ff 5 1,1"},
            {"author":"u2","text":"no id"}]},{"name":"no id"},{"id":"w2","color":4294967296,"width":1e12}]})";
static const char kFrame20[] = R"({"ev":"mark_update","board":"w1","id":"m1","points":[150,50,250,-4]})";
// 2.5 is not a whole number, unlike the points in kFrame20.
static const char kFrame21[] = R"({"ev":"mark_update","board":"w1","id":"m1","points":[150,50,2.5,1]})";
static const char kFrame23[] = R"({"janus":"event","sender":7,"plugindata":{"plugin":"janus.plugin.videoroom",
            "data":{"videoroom":"event","room":5,"publishers":[{"id":77,"display":"Bo","streams":[
                {"type":"audio","mindex":0,"mid":"audio2","codec":"opus","description":"microphone"},
                {"type":"video","mindex":1,"mid":"video0","disabled":true},
                {"type":"video","mindex":2,"mid":"video1","description":"camera-low:Cam"},{"type":"video"},7]},
                {"display":"no id"},3]}}})";
// jsep stands beside plugindata, not inside it. The second stream has no mindex and no feed
// fields.
static const char kFrame24[] = R"({"janus":"event","sender":9,"plugindata":{"plugin":"janus.plugin.videoroom",
            "data":{"videoroom":"updated","streams":[{"type":"video","active":true,"mindex":0,"mid":"0",
                "feed_id":77,"feed_mid":"video0"},{"type":"audio","active":false,"mid":"1"}]}},
            "jsep":{"type":"offer","sdp":"v=0\r\n"}})";
static const char kFrame25[] = R"({"janus":"event","sender":7,"plugindata":{"plugin":"janus.plugin.videoroom",
            "data":{"videoroom":"event","unpublished":77}}})";
// unpublished is a string here but a number in kFrame25, so a reader has to check its type before
// taking it as an id.
static const char kFrame26[] = R"({"janus":"event","sender":7,"plugindata":{"plugin":"janus.plugin.videoroom",
            "data":{"videoroom":"event","leaving":78,"unpublished":"ok"}}})";
