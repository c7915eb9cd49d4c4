// Uploaded images: the one folder they live in and how their files are named.
//
// An upload is named by its content and its size, "<hash>-<W>x<H>.<ext>": the
// hash is 32 hexadecimal digits of the uploaded bytes (platform::fs::
// ContentHexName), W x H the stored picture's width and height. Its narrower
// renditions add their width, "<hash>-<W>x<H>-<w>.<ext>", and each has a WebP
// twin of the same name ending in ".webp". So a page knows every rendition
// and the picture's size from the address alone, with no look-up.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace helpers {

// The folder of the uploads below the web folder, and its address on the site.
inline constexpr std::string_view kUploadsFolder = "img/uploads";
inline constexpr std::string_view kUploadsURL = "/img/uploads/";

// The narrower widths stored beside an upload, ascending.
inline constexpr int kUploadWidths[] = {480, 960, 1600};

struct UploadName {
  std::string hash;  // 32 lower-case hexadecimal digits
  int width = 0;
  int height = 0;
  std::string ext;  // "jpg", "png", "gif" or "webp"
};

// "<hash>-<W>x<H>.<ext>".
std::string OriginalFileName(const UploadName& u);
// "<hash>-<W>x<H>-<width>.<ext>"; width 0 names the original in that extension.
std::string RenditionFileName(const UploadName& u, int width, std::string_view ext);

// The upload an original's file name or its site address names (an address
// that starts with kUploadsURL and has no folder below it); nullopt for any
// other name or address, a rendition's included.
std::optional<UploadName> ParseOriginalFileName(std::string_view name);
std::optional<UploadName> ParseUploadURL(std::string_view url);

// The hash a file name of an upload starts with, its original's or a
// rendition's ("<hash>-…"); "" for any other name.
std::string UploadHashOf(std::string_view file_name);

// The widths of kUploadWidths below the upload's own, which its renditions have;
// none for a GIF, which is kept as it came.
std::vector<int> RenditionWidths(const UploadName& u);

// Every file name the upload is stored under: the original, its WebP twin, the
// narrower renditions and theirs.
std::vector<std::string> UploadFileNames(const UploadName& u);

// The srcset candidates of an upload for the page, narrowest first, the original
// last: their widths, and their addresses in its own format and in WebP. All are
// empty for a GIF; webp is empty for a WebP upload, whose own addresses are WebP.
struct UploadSrcsets {
  std::vector<std::string> widths;  // decimal, without the "w"
  std::vector<std::string> own;
  std::vector<std::string> webp;
};
UploadSrcsets SrcsetsOf(const UploadName& u);

}  // namespace helpers
