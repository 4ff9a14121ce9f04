// libjpeg reports an error by calling an exit routine that must not return; ours jumps back to the
// setjmp in readGuarded, whose frame holds nothing with a destructor and no local that changes after
// setjmp. Everything libjpeg touches lives in the caller's session, destroyed once either way.
// The coefficient arrays are libjpeg's own virtual arrays, held within its max_memory_to_use.
#include "scanner/evidence/CoefficientHistograms.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <cstdlib>

#include <jpeglib.h>

#include "scanner/Limits.h"
#include "scanner/Problems.h"

namespace {

// libjpeg's jpeg_zigzag_order: the natural index of each zigzag position.
constexpr int naturalOfZigzag[countedModes + 1] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};

// What libjpeg may hold of one picture's coefficients and its own buffers; a 100-megapixel colour
// picture's coefficients take about 300 MB.

struct JumpingErrors {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

struct Session {
  jpeg_decompress_struct decoder;
  JumpingErrors errors;
};

[[noreturn]] void jumpBack(j_common_ptr common) {
  auto* errors = reinterpret_cast<JumpingErrors*>(common->err);
  (*common->err->format_message)(common, errors->message);
  std::longjmp(errors->escape, 1);
}
void showNoMessage(j_common_ptr) {}
void showNoWarning(j_common_ptr, int) {}

void countBlocks(Session& session, jvirt_barray_ptr* arrays, int largestMagnitude, CoefficientHistograms& out) {
  jpeg_decompress_struct& d = session.decoder;
  jpeg_component_info& luma = d.comp_info[0];
  for (int i = 0; i < 64; ++i) out.luminanceSteps[i] = luma.quant_table->quantval[i];
  out.modes.resize(countedModes);
  for (int m = 0; m < countedModes; ++m) {
    out.modes[m].naturalIndex = naturalOfZigzag[m + 1];
    out.modes[m].step = out.luminanceSteps[naturalOfZigzag[m + 1]];
    out.modes[m].counts.assign(static_cast<size_t>(largestMagnitude) + 1, 0);
  }
  for (JDIMENSION row = 0; row < luma.height_in_blocks; ++row) {
    JBLOCKARRAY rows = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[0], row, 1, FALSE);
    for (JDIMENSION column = 0; column < luma.width_in_blocks; ++column) {
      const JCOEF* block = rows[0][column];
      for (ModeHistogram& mode : out.modes) {
        const int magnitude = std::abs(static_cast<int>(block[mode.naturalIndex]));
        if (magnitude <= largestMagnitude) ++mode.counts[static_cast<size_t>(magnitude)];
      }
    }
    out.blocks += luma.width_in_blocks;
  }
}

bool readGuarded(Session& session, std::string_view jpeg, int largestMagnitude, CoefficientHistograms& out,
                 std::optional<Problem>& refusal) {
  jpeg_decompress_struct& d = session.decoder;
  if (setjmp(session.errors.escape)) return false;
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  if (d.num_components < 1 || d.data_precision != 8) {
    refusal = Problem::contentNotEightBit;
    return false;
  }
  d.mem->max_memory_to_use = Limits::coefficientMemoryBytes;
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  if (d.comp_info[0].quant_table == nullptr) {
    refusal = Problem::contentNoTable;
    return false;
  }
  countBlocks(session, arrays, largestMagnitude, out);
  return true;
}

}  // namespace

std::optional<CoefficientHistograms> readCoefficientHistograms(std::string_view jpeg, int largestMagnitude,
                                                               std::string& problem) {
  Session session;
  session.decoder.err = jpeg_std_error(&session.errors.manager);
  session.errors.manager.error_exit = jumpBack;
  session.errors.manager.output_message = showNoMessage;
  session.errors.manager.emit_message = showNoWarning;
  session.errors.message[0] = '\0';
  jpeg_create_decompress(&session.decoder);
  CoefficientHistograms histograms;
  std::optional<Problem> refusal;  // a code, which the jump back leaves whole
  const bool read = readGuarded(session, jpeg, largestMagnitude, histograms, refusal);
  jpeg_destroy_decompress(&session.decoder);
  if (read) return histograms;
  problem = refusal ? problemText(*refusal) : std::string(session.errors.message);
  return std::nullopt;
}
