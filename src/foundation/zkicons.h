/*
 * Names each compiled-in icon by its Qt resource path, where the ":/" prefix points into the
 * program's resources rather than the disk. Each constant is an inline constexpr pointer, so every
 * file that includes the header shares one definition and can pass it wherever a QString path is
 * taken. All but emptyIcon sit under "material_icons/" and follow one pattern: "ic_", the icon's
 * name in lower case with underscores, then "_black_48dp.png". Each constant's name is that icon
 * name in camel case, so "ic_filter_center_focus" becomes filterCenterFocus.
 */
#pragma once

// Paths of the compiled-in icons shared by all panels.
namespace ZKIcons {

// The only path at the resource root. Nothing checks these strings at compile time, so moving or
// renaming a picture means changing its string here by hand.
inline constexpr const char *emptyIcon = ":/empty_icon.png";

// These pictures are black; tintedImage can redraw any of them in another colour, because it keeps
// each pixel's alpha and replaces only its colour.
inline constexpr const char *filterCenterFocus = ":/material_icons/ic_filter_center_focus_black_48dp.png";
inline constexpr const char *audiotrack = ":/material_icons/ic_audiotrack_black_48dp.png";
inline constexpr const char *save = ":/material_icons/ic_save_black_48dp.png";
inline constexpr const char *folderOpen = ":/material_icons/ic_folder_open_black_48dp.png";
// fileDownload and fileUpload, like the other opposing pairs below, name two separate pictures;
// neither is a mirrored copy of the other.
inline constexpr const char *fileDownload = ":/material_icons/ic_file_download_black_48dp.png";
inline constexpr const char *fileUpload = ":/material_icons/ic_file_upload_black_48dp.png";
inline constexpr const char *playlistAdd = ":/material_icons/ic_playlist_add_black_48dp.png";
inline constexpr const char *localMovies = ":/material_icons/ic_local_movies_black_48dp.png";
inline constexpr const char *cancel = ":/material_icons/ic_cancel_black_48dp.png";
inline constexpr const char *settings = ":/material_icons/ic_settings_black_48dp.png";
inline constexpr const char *archive = ":/material_icons/ic_archive_black_48dp.png";
inline constexpr const char *accountBox = ":/material_icons/ic_account_box_black_48dp.png";
inline constexpr const char *exitToApp = ":/material_icons/ic_exit_to_app_black_48dp.png";
// A caller switching between fullscreen and fullscreenExit has to swap the path itself, because
// the two are separate pictures.
inline constexpr const char *fullscreen = ":/material_icons/ic_fullscreen_black_48dp.png";
inline constexpr const char *fullscreenExit = ":/material_icons/ic_fullscreen_exit_black_48dp.png";
inline constexpr const char *cloudUpload = ":/material_icons/ic_cloud_upload_black_48dp.png";
inline constexpr const char *info = ":/material_icons/ic_info_black_48dp.png";
inline constexpr const char *group = ":/material_icons/ic_group_black_48dp.png";
// undo and redo are two files, so changing one picture leaves the other as it is.
inline constexpr const char *undo = ":/material_icons/ic_undo_black_48dp.png";
inline constexpr const char *redo = ":/material_icons/ic_redo_black_48dp.png";
inline constexpr const char *sync = ":/material_icons/ic_sync_black_48dp.png";
inline constexpr const char *cloudQueue = ":/material_icons/ic_cloud_queue_black_48dp.png";
inline constexpr const char *keyboard = ":/material_icons/ic_keyboard_black_48dp.png";
inline constexpr const char *textsms = ":/material_icons/ic_textsms_black_48dp.png";
inline constexpr const char *comment = ":/material_icons/ic_comment_black_48dp.png";
inline constexpr const char *myLibraryMusic = ":/material_icons/ic_my_library_music_black_48dp.png";
inline constexpr const char *queueMusic = ":/material_icons/ic_queue_music_black_48dp.png";
inline constexpr const char *repeat = ":/material_icons/ic_repeat_black_48dp.png";
inline constexpr const char *insertDriveFile = ":/material_icons/ic_insert_drive_file_black_48dp.png";
inline constexpr const char *subtitles = ":/material_icons/ic_subtitles_black_48dp.png";
inline constexpr const char *clearAll = ":/material_icons/ic_clear_all_black_48dp.png";
inline constexpr const char *arrowForward = ":/material_icons/ic_arrow_forward_black_48dp.png";
inline constexpr const char *arrowBack = ":/material_icons/ic_arrow_back_black_48dp.png";
inline constexpr const char *visibility = ":/material_icons/ic_visibility_black_48dp.png";
inline constexpr const char *bugReport = ":/material_icons/ic_bug_report_black_48dp.png";
inline constexpr const char *contentCopy = ":/material_icons/ic_content_copy_black_48dp.png";
inline constexpr const char *layersClear = ":/material_icons/ic_layers_clear_black_48dp.png";
inline constexpr const char *videoCollection = ":/material_icons/ic_video_collection_black_48dp.png";
// The volume, fast forward and rewind, call made and received, and camera on and off constants
// also come in pairs of separate files.
inline constexpr const char *volumeUp = ":/material_icons/ic_volume_up_black_48dp.png";
inline constexpr const char *volumeDown = ":/material_icons/ic_volume_down_black_48dp.png";
inline constexpr const char *callMade = ":/material_icons/ic_call_made_black_48dp.png";
inline constexpr const char *callReceived = ":/material_icons/ic_call_received_black_48dp.png";
inline constexpr const char *fastForward = ":/material_icons/ic_fast_forward_black_48dp.png";
inline constexpr const char *fastRewind = ":/material_icons/ic_fast_rewind_black_48dp.png";
inline constexpr const char *clear = ":/material_icons/ic_clear_black_48dp.png";
inline constexpr const char *receipt = ":/material_icons/ic_receipt_black_48dp.png";
inline constexpr const char *report = ":/material_icons/ic_report_black_48dp.png";
// videocamOff follows the same pattern, with "_off" placed before the size suffix.
inline constexpr const char *videocam = ":/material_icons/ic_videocam_black_48dp.png";
inline constexpr const char *videocamOff = ":/material_icons/ic_videocam_off_black_48dp.png";
inline constexpr const char *poll = ":/material_icons/ic_poll_black_48dp.png";
inline constexpr const char *translate = ":/material_icons/ic_translate_black_48dp.png";
inline constexpr const char *cached = ":/material_icons/ic_cached_black_48dp.png";
inline constexpr const char *edit = ":/material_icons/ic_edit_black_48dp.png";
inline constexpr const char *cropSquare = ":/material_icons/ic_crop_square_black_48dp.png";
inline constexpr const char *gesture = ":/material_icons/ic_gesture_black_48dp.png";

} // namespace ZKIcons
