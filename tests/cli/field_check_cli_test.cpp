// orvik-cli run with the closure and reduction commands of plane projects.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_run.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/plane/";
const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";

TEST(FieldCheckCli, ClosureListsTheFiguresOrSaysThereAreNone) {
  // The whole output is compared, so any change in wording, spacing or digits of the closure line,
  // the loop line or the summary breaks this test.
  CliResult r = runCli("run " + kData + "closure-traverse.in2 closure --set maxClosure=1");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out,
            "1  附合导线(4) √: Fx(mm)=-0.0080 < 0.0137, Fy(mm)=-0.0056 < 0.0101, Fa(\")=-4.01 < 8.49, "
            "距离(m)=551.968, 相对精度K=1/56376 < 1/40000\n"
            "环线:  D,C,P2,P1,A,B\n\n"
            "由1个附合方位闭合差计算的测角中误差(\")=2.00\n"
            "闭合环搜索完毕,闭合差计算完成!\n");

  // minClosure=1 on a closed loop makes it report the loop figure.
  r = runCli("run " + kData + "closure-loop.in2 closure --set minClosure=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1  闭合环(4) √: Fx(mm)=0.0007 < 0.0124"), std::string::npos) << r.out;

  // A network with no traverse, azimuth connection or loop fails with a non-zero status and gives
  // its reason on stderr, not stdout.
  r = runCli("run " + kData + "no-path.in2 closure");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("网中没有可计算闭合差的附合导线、附合方位或闭合环。"), std::string::npos) << r.err;
}

TEST(FieldCheckCli, ReductionsRewriteTheObservationsAndSave) {
  // The process id keeps the saved project apart from other test processes running at the same
  // time.
  const fs::path pxy = fs::temp_directory_path() / ("orvik_field_" + std::to_string(getpid()) + ".pxy");
  // With --json the reduced distances come back in the ADO_distance table, and a message counts
  // the rewritten distances.
  CliResult r =
      runCli("run " + kExample + " reduce-distances --set ConstY=0 --set radiusOfEarth=6371000 --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("\"ADO_distance\""), std::string::npos);
  EXPECT_NE(r.out.find("已修改"), std::string::npos);
  EXPECT_NE(r.out.find("个观测距离。"), std::string::npos);

  // --save writes the reduced project to the .pxy path, and the output names that path.
  r = runCli("run " + kExample + " reduce-directions --set ConstY=0 --save " + pxy.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("方向改化完成: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("平面边角网项目已保存到:" + pxy.string()), std::string::npos) << r.out;
  // The rewritten text closes like the original one.
  r = runCli("run " + pxy.string() + " closure --set maxClosure=1");
  EXPECT_NE(r.out.find("闭合环搜索完毕,闭合差计算完成!"), std::string::npos) << r.out << r.err;
  // Removed only after the closure run, because that run reads the file.
  fs::remove(pxy);

  // A value that cannot be read for projectHeight makes the run fail, and the message quotes the
  // value.
  r = runCli("run " + kExample + " reduce-directions --set projectHeight=x");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("投影面高程(m)无法识别: x"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvik::test
