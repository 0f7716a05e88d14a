<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Colvane</name>
    <message>
        <source>id,信息</source>
        <translation>Number,Latest event</translation>
    </message>
    <message>
        <source>Lunvo快递单号批量查询1.0</source>
        <translation>Lunvo Batch Parcel Tracking 1.0</translation>
    </message>
    <message>
        <source>请先输入快递单号</source>
        <translation>Please enter the tracking numbers first.</translation>
    </message>
    <message>
        <source>一次最多查询20个单号</source>
        <translation>At most 20 tracking numbers can be looked up at a time.</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Look Up</translation>
    </message>
    <message>
        <source>查询中 %1/%2</source>
        <translation>Looking up %1/%2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>站点无法连接：</source>
        <translation>Cannot reach the site: </translation>
    </message>
    <message>
        <source>站点不认识此单号</source>
        <translation>The site does not know this number</translation>
    </message>
    <message>
        <source>暂无物流信息</source>
        <translation>No tracking events yet</translation>
    </message>
    <message>
        <source>站点回复无法读取</source>
        <translation>The site&apos;s reply cannot be read</translation>
    </message>
    <message>
        <source>没有找到快递单号</source>
        <translation>No tracking number found</translation>
    </message>
    <message>
        <source>已停止，未查询</source>
        <translation>Stopped before lookup</translation>
    </message>
    <message numerus="yes">
        <source>识别出 %n 个单号</source>
        <translation>
            <numerusform>%n tracking number found</numerusform>
            <numerusform>%n tracking numbers found</numerusform>
        </translation>
    </message>
    <message>
        <source>，一次最多查询 %1 个</source>
        <translation>, at most %1 at a time</translation>
    </message>
    <message>
        <source>表格软件把单号显示成了科学计数法，数字已丢失：请把该列设为文本后重新复制</source>
        <translation>A spreadsheet showed this number in scientific notation and lost its digits: format the column as text and copy it again</translation>
    </message>
    <message>
        <source>此行没有单号</source>
        <translation>No tracking number on this line</translation>
    </message>
    <message>
        <source>站点无法连接：找不到站点的主机名</source>
        <translation>Cannot reach the site: its host name was not found</translation>
    </message>
    <message>
        <source>站点无法连接：站点拒绝了连接</source>
        <translation>Cannot reach the site: it refused the connection</translation>
    </message>
    <message>
        <source>站点无法连接：站点迟迟没有回复，已超时</source>
        <translation>Cannot reach the site: it took too long to answer</translation>
    </message>
    <message>
        <source>站点无法连接：连接被重置，或站点未回复完就关闭了连接</source>
        <translation>Cannot reach the site: the connection was reset, or closed before the reply was complete</translation>
    </message>
    <message>
        <source>站点无法连接：加密连接（TLS）握手失败或站点证书无效</source>
        <translation>Cannot reach the site: the secure connection (TLS) failed, or its certificate is not valid</translation>
    </message>
</context>
<context>
    <name>ColvaneClass</name>
    <message>
        <source>快递单号</source>
        <translation>Tracking numbers</translation>
    </message>
    <message>
        <source>每行一个快递单号，最多20个</source>
        <translation>One tracking number per line, up to 20</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Look Up</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>Lookup results</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止这批查询（Esc）</source>
        <translation>Stop this batch (Esc)</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>物流记录</source>
        <translation>Tracking history</translation>
    </message>
</context>
<context>
    <name>LineMarks</name>
    <message>
        <source>第%1行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
</context>
<context>
    <name>ResultTableActions</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>快递查询结果.csv</source>
        <translation>parcel-tracking-results.csv</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
</context>
<context>
    <name>SaveWholeFile</name>
    <message>
        <source>文件没有写完整（磁盘可能已满）</source>
        <translation>The file was not written completely (the disk may be full).</translation>
    </message>
</context>
</TS>
